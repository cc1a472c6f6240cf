/*
 * Holds the table of services that lines call, and puts its defaults back in whole or in part.
 */
#include "engine/line/LineServices.h"

#include "engine/line/MlrThr.h"

namespace {

TLinePolls noPolls;
TLineBusyFlags noBusyFlags;
TLineModem noModem;
TLineDaemonLog noDaemonLog;
TLineSessionParts noSessionParts;

std::unique_ptr<TLineEventProcessor> NoEvents(int32_t) {
    return std::make_unique<TLineEventProcessor>();
}

// FreeIpLineNow is the one default here that does real work: it waits for the line and frees it on
// the calling thread.
constexpr TLineServices defaults{&noPolls,        &noBusyFlags, &noModem,      &noDaemonLog,
                                 &noSessionParts, &NoEvents,    &FreeIpLineNow};
TLineServices services = defaults;

} // namespace

TLineServices& LineServices() {
    return services;
}

void ResetLineServices() {
    services = defaults;
}

void ResetLinePolls() {
    services.Polls = defaults.Polls;
}

void ResetLineDaemonLog() {
    services.DaemonLog = defaults.DaemonLog;
    services.FreeIpLine = defaults.FreeIpLine;
}
