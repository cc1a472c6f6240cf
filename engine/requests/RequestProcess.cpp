/*
 * Runs one suspended process to its end, with the line marked busy from before it resumes until
 * the wait is over.
 */
#include "engine/requests/RequestProcess.h"

#include "engine/external/ExtApps.h"
#include "engine/line/MlrThr.h"
#include "engine/requests/FileRequests.h"
#include "engine/traffic/TrafficHost.h"

void RunRequestProcess(TRequestSession& s, TProcessInformation& process) {
    TLineStatusBlock* status = s.Line ? &s.Line->Status() : nullptr;
    if (status) status->ExtAppRunning = true;
    s.Host.MarkDisplayChanged();
    // Pending log lines go out now, because the wait below can be long.
    if (s.Line) s.Line->FlushLineLog();
    (void)ResumeProcess(process);
    (void)WaitExternal(process, nullptr, s.Host.Logger());
    if (status) status->ExtAppRunning = false;
    s.Host.MarkDisplayChanged();
    ExternalProcessEnded(process, s.Host.Logger(), nullptr, nullptr);
}
