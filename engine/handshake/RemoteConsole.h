#pragma once
// The remote console: a small command line that a caller reaches by typing its password during
// the handshake. It echoes what the caller types and runs one command per line: lines of the
// program (answer, init, close), the polls (poll, cpoll, pause, lstpol, delall), user flags and
// information.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/handshake/RemoteConsole.h is private to the engine; include engine/Mailer.h"
#endif

#include <string>
#include <vector>

#include "engine/handshake/HandshakeServices.h"
#include "engine/line/MlrEvt.h"

class TMailerThread;

// Opens the console on the line: greets the caller; next state msHSh_Rmt.
void StartRemoteConsole(TMailerThread& line);

// The console's init and close of a line, run on that line: it logs why and cancels.
class TMlrEvtConsoleCancel : public TMlrEvt {
public:
    TMlrEvtConsoleCancel(std::string logText, bool closeLine)
        : LogText(std::move(logText)), CloseLine(closeLine) {}
    void Run(TMailerThread& line) override;
    const std::string LogText;
    const bool CloseLine;
};

// The reply to lstpol for these rows.
std::string FormatPollTable(const std::vector<TPollRow>& rows);
