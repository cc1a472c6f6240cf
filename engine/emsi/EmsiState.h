#pragma once
// The EMSI handshake's own part of the session data: the received text with its scan state,
// the retry count and the timers of the resend and the NAK guard.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/emsi/EmsiState.h is private to the engine; include engine/Mailer.h"
#endif

#include <cstdint>

#include "core/ftn/HandshakeScanner.h"
#include "core/threads/Ticks.h"

struct TEmsiState {
    // What the port delivered and no scan consumed yet; the handshake stage hands over what it
    // holds still by appending it here.
    THandshakeScanner Input;
    uint32_t RetryCount = 0;
    // The EMSI_DAT resend timer (5 s) and the one-second guard between two NAKs.
    TickTimer ResendTimer;
    TickTimer NakGuard;
    // Calling: "**EMSI_INQ" goes before our packet until the remote NAKs it.
    bool InqPrefix = true;
};
