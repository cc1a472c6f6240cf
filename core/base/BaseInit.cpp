/*
 * Brings up the shared events, time zone offset, random seed and event waiter, and undoes the
 * parts that need it. Threads go first at shutdown and the threads log last.
 */
#include "core/base/BaseInit.h"

#include <cstdlib>
#include <ctime>

#include "core/base/EventWaiter.h"
#include "core/base/Events.h"
#include "core/base/GlobalFail.h"
#include "core/base/Thread.h"
#include "core/base/ThreadsLog.h"
#include "core/base/Ticks.h"
#include "core/text/TimeUtil.h"

void BaseInit() {
    ClosingEvent = CreateEvt(false);
    EventsWakeEvent = CreateEvtA();
    UpdateTimeZoneOffset();
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    StartEventWaiter();
}

void xBaseDone() {
    // Only signals; StopEventWaiter follows once the tick thread has been stopped.
    SignalEventWaiterStop();
    StopTickThread();
    StopEventWaiter();
    if (int left = ThreadColl.Count(); left != 0) GlobalFail("xBaseDone while ThreadCount=%d", left);
    CloseAndZero(ClosingEvent);
    CloseAndZero(EventsWakeEvent);
    CloseThreadsLog();
}
