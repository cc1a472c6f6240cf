#pragma once
// The state files a running line keeps in the flags directory for the window and for other
// programs: active.<line name> while the line runs, and current.ip while any TCP/IP line runs.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/line/StateFiles.h is private to the engine; include engine/Mailer.h"
#endif

#include <memory>
#include <string>

#include "engine/outbound/LockFiles.h"

// The state file of a line. A dial-up line's configured name is made safe for a file name; a
// TCP/IP line keeps its name "TCP/IP n" as outside watchers expect it, which makes the file
// "IP n" in the directory "active.TCP".
std::string ActiveFlagPath(const std::string& flagsDir, const std::string& lineName, bool dialup);

// current.ip is one file for all TCP/IP lines: the first holder makes it, the last one gone
// removes it.
class TCurrentIpHold {
public:
    TCurrentIpHold(const std::string& flagsDir, bool simple);
    ~TCurrentIpHold();
    TCurrentIpHold(const TCurrentIpHold&) = delete;
    TCurrentIpHold& operator=(const TCurrentIpHold&) = delete;
};

// Holders of current.ip now (for tests).
int CurrentIpHolders();
