/*
 * Sets up shared events, zone offset, rand seed and event waiter at start; at the end it stops the
 * threads before closing the handles.
 */
#include "core/threads/BaseInit.h"

#include <cstdlib>
#include <ctime>

#include "core/base/Events.h"
#include "core/text/GlobalFail.h"
#include "core/text/TimeUtil.h"
#include "core/threads/EventWaiter.h"
#include "core/threads/Thread.h"
#include "core/threads/ThreadsLog.h"
#include "core/threads/Ticks.h"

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
    // Threads leave ThreadColl in their destructor, so one merely finished but not freed still
    // counts here.
    if (int left = ThreadColl.Count(); left != 0) GlobalFail("xBaseDone while ThreadCount=%d", left);
    CloseAndZero(ClosingEvent);
    CloseAndZero(EventsWakeEvent);
    CloseThreadsLog();
}
