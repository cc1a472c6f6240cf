#pragma once
// The program's spine on the main thread: the command line, the single-instance guard, the
// start-up order, the message loop and the shutdown order.

#include <string>
#include <vector>

extern bool StartedMinimized;

// Runs the whole program; the result is the process exit code.
int StartMailer(int argc, char** argv);
int RunMailer();

void CheckSingleInstance(bool startedWithDelay);
[[noreturn]] void ReportAnotherInstance();
void ShowStartupError(const std::string& text, const std::string& caption);
void ReleaseSingleInstance();
