#pragma once
// The part of a line's session data that the handshake stage and the remote console keep: the
// counters of the wake-up bytes, the login script being run and the console's input state.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/handshake/HandshakeData.h is private to the engine; include engine/Mailer.h"
#endif

#include <cstdint>
#include <string>
#include <vector>

#include "core/threads/Ticks.h"

// One row of a login script: the modem command to send, the expression to wait for, the
// time-out in decimal seconds and the command sent when it runs out.
struct TLoginStep {
    std::string ModemCommand;
    std::string Expect;
    std::string TimeoutSecs;
    std::string TimeoutCommand;
};

struct THandshakeData {
    uint32_t YooHooCount = 0;
    uint32_t TsyncCount = 0;
    // Received bytes are looked at only once they stopped coming for 10 ticks.
    TickTimer InputSettle;
    std::vector<TLoginStep> LoginSteps;
    size_t LoginStep = 0;
    // The console: input already echoed, and whether the last line matched no command.
    size_t EchoPos = 0;
    bool UnknownInput = false;
    // Lines typed before the console opened that did not hold its password; from the third on
    // the password is no longer looked for in this session.
    uint32_t FailedPasswordLines = 0;
    // A TCP/IP caller's wait for a handshake: the banner's next repeat and the repeats made.
    TickTimer SilentRepeat;
    uint32_t SilentRepeats = 0;
    // Where, in everything received, the lines already judged for the password end.
    uint64_t PasswordLinesEnd = 0;
};
