/*
 * Builds the process-wide base state in one call and tears it down in the other. The two shared
 * events exist before the waiter starts, and are closed after the threads are told to stop.
 */
#include "core/BaseInit.h"

#include <cstdlib>
#include <ctime>

#include "core/EventWaiter.h"
#include "core/Events.h"
#include "core/GlobalFail.h"
#include "core/Thread.h"
#include "core/ThreadsLog.h"
#include "core/Ticks.h"
#include "core/TimeUtil.h"

void BaseInit() {
    ClosingEvent = CreateEvt(false);
    EventsWakeEvent = CreateEvtA();
    UpdateTimeZoneOffset();
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    StartEventWaiter();
}

void xBaseDone() {
    SignalEventWaiterStop();
    StopTickThread();
    StopEventWaiter();
    // A thread still counted here raises the internal error before any event is closed.
    if (int left = ThreadColl.Count(); left != 0) GlobalFail("xBaseDone while ThreadCount=%d", left);
    CloseAndZero(ClosingEvent);
    CloseAndZero(EventsWakeEvent);
    CloseThreadsLog();
}
