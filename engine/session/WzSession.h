#pragma once
// The session stage's part of a line's per-session data: what the setup offered, what the
// handshake agreed on, the YooHoo hellos and the session's outcome.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/session/WzSession.h is private to the engine; include engine/Mailer.h"
#endif

#include <cstdint>
#include <string>

#include "engine/session/SessionRules.h"
#include "engine/session/YooHooPacket.h"

// What the remote is and what was decided about it (addresses, passwords, link key, its
// details) is the identity's (TRemoteData); the files are the traffic's (TLineTraffic).
struct TWzSession {
    TSessionOffer Offer;
    TChosenProtocol Chosen = TChosenProtocol::Unset;

    bool SessionComplete = false;
    bool HandshakeTimeLogged = false;

    TYooHooPacket Hello;
    uint32_t YooHooAcks = 0;
    // Bytes of the YooHoo exchange not yet used.
    std::string Input;
};
