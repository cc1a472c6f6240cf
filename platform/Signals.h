#pragma once
// Termination signals (SIGTERM, SIGINT, SIGHUP) ask for an orderly close: the handler only makes
// a descriptor readable, and the main thread closes its window when it sees that.

#include "platform/Handles.h"

namespace plat {

// Installs the handlers once and returns the descriptor that becomes readable on a signal.
Handle TerminationRequestHandle();

// Waits up to timeoutMs for a termination signal; true when one has come (it stays pending for
// the main loop's watcher).
bool WaitTerminationRequest(int timeoutMs);

// A write to a pipe whose reader has gone fails with EPIPE instead of ending the process.
void IgnoreBrokenPipe();

} // namespace plat
