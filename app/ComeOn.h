#pragma once
// The program's spine on the main thread: the command line, the single-instance guard, the
// start-up order, the message loop and the shutdown order.

#include <cstdint>
#include <string>
#include <vector>

extern bool StartedMinimized;
// Set by a test driver that answers the dialogs on a platform without a display.
extern bool AnsweredWithoutDisplay;
// The flags byte of the start-up record: bit 0 runs the TCP/IP daemon at start, bit 1 keeps log
// files open.
extern uint8_t StartupFlags;
extern std::string REmsiLogPath;

// Runs the whole program; the result is the process exit code.
int StartMailer(int argc, char** argv);
int RunMailer();

void CheckSingleInstance(bool startedWithDelay);
[[noreturn]] void ReportAnotherInstance();
void ShowStartupError(const std::string& text, const std::string& caption);
void ReleaseSingleInstance();
