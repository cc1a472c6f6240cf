#pragma once
// The wait for a request processor inside the session, as for every external program of a
// line: bounded by [Main] ExtTimeOut and by the program's closing event, the line marked busy
// with it meanwhile, and its exit logged.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/requests/RequestProcess.h is private to the engine; include engine/Mailer.h"
#endif

#include "core/io/Processes.h"

struct TRequestSession;

// Resumes the suspended process, waits for it (killing it at the time-out) and closes it.
void RunRequestProcess(TRequestSession& s, TProcessInformation& process);
