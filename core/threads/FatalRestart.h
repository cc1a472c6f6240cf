#pragma once
// The fatal-error restart: an exception that nothing handled is written to traps.log, a new copy
// of the program is started with "DELAY" (so it waits before it starts) and this one ends with
// exit code 1, running no shutdown step.

#include <functional>
#include <string>

extern std::string TrapsLogPath;

// Arguments every restart passes along after its "DELAY" word (this run's ini switch), already
// quoted as a command line.
void SetRestartArguments(const std::string& args);
const std::string& RestartArguments();
// The program's own file, quoted for a command line.
std::string QuotedProgramFile();

// Starts a new copy of the program in its directory with the delay word ("delay5000") and this
// run's restart arguments; false with the thread's error text set.
bool StartNewCopy(const std::string& delayWord);
// Replaces what StartNewCopy does (tests record the call); nullptr puts the real start back.
void SetNewCopyStarter(std::function<bool(const std::string& delayWord)> starter);

// Closes the single-instance lock before the new copy may run; set by start-up.
void SetInstanceReleaser(std::function<void()> release);
void ReleaseInstance();

// The traps.log line for the text and tag at the given local time.
std::string TrapsLine(const std::string& text, const std::string& tag, uint32_t localTime);

[[noreturn]] void FatalRestart(const std::string& text, const std::string& tag);
