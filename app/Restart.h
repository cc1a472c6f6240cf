#pragma once
// A restart is never done in place: this run's state is written, a new copy is started with a
// delay word and this copy ends through the usual shutdown. The new copy waits for this one's
// instance lock, so exactly one program runs afterwards.

// The delay of the window's System -> Restart.
constexpr int MenuRestartDelayMs = 5000;
// The delay after a change of the home or the configuration directory.
constexpr int PathsRestartDelayMs = 2000;

// Saves the configuration and mailer.ini, starts a new copy ("delay" + delayMs, this run's ini
// switch) and asks this one to end. False, with the thread's error text set and this copy running
// on, when no copy could be started.
[[nodiscard]] bool RestartProgram(int delayMs);
