#pragma once
// What a session keeps of the external program it hands the line to: the command, the process
// while it runs, and whether the program took the port itself.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/external/ExtAppSession.h is private to the engine; include engine/Mailer.h"
#endif

#include <optional>
#include <string>
#include <vector>

#include "core/io/Processes.h"
#include "lines/SerialPort.h"

struct TExtAppSession {
    // The command the door, watchdog or modem-error program runs (the session's external
    // command line).
    std::string Command;
    // A watchdog's command: the texts of its match's groups, for its "$N".
    std::vector<std::string> MatchGroups;
    TProcessInformation Process;
    // "%Z": the port is closed for the program and opened again afterwards.
    bool DoorTakesPort = false;
    // A serial line closed for such a program with its call kept up, until the port takes it back.
    std::optional<TKeptSerialLine> KeptLine;
    // The port's device is lent to the program: its worker threads are parked.
    bool DeviceLent = false;
    // Set by the fax reception's start for a modem that hands faxes to a program, and by the
    // dial of a node with an external-poll definition; the program is then the modem's fax
    // program or the node's external-poll command.
    bool FaxConnection = false;
    bool ExternalPoll = false;
};
