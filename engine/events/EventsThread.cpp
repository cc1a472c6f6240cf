/*
 * Drives the active event list by the minute. The first pass of InvokeExec builds the list without
 * waiting; later passes wait for a wake event or 20 seconds and then let Step choose between doing
 * nothing, one Tick and a full Rebuild.
 */
#include "engine/events/EventsThread.h"

#include "engine/events/ActiveEvents.h"

namespace {

constexpr int32_t EventsWaitMs = 20000;
constexpr uint32_t SecondsPerMinute = 60;

std::unique_ptr<TEventsThread> eventsThread;

} // namespace

void TEventsSchedule::Start() {
    Rebuild(CurrentMinute(clock_));
}

void TEventsSchedule::Step() {
    const TClockMinute now = CurrentMinute(clock_);
    const bool changed = TakeEventsChanged();
    if (now.Utc == noted_.Utc) {
        if (changed) Rebuild(now);
        return;
    }
    // With 600 noted, 660 is a plain Tick, while 720 or 540 falls through to Rebuild.
    if (!changed && now.Utc == noted_.Utc + SecondsPerMinute) {
        noted_ = now;
        ActiveEvents().Tick(now);
        return;
    }
    Rebuild(now);
}

void TEventsSchedule::Rebuild(const TClockMinute& now) {
    noted_ = now;
    ActiveEvents().Rebuild(now);
}

TEventsThread::TEventsThread(const TWallClock& clock)
    : T_Thread("Events"), wake_(CreateEvtA()), schedule_(clock) {}

TEventsThread::~TEventsThread() {
    CloseAndZero(wake_);
}

void TEventsThread::Stop() {
    Terminated = true;
    SetEvt(wake_);
}

void TEventsThread::InvokeExec() {
    if (!started_) {
        started_ = true;
        schedule_.Start();
        return;
    }
    TWaitHandle handles[2] = {wake_, EventsWakeEvent};
    // A zero EventsWakeEvent is left out of the wait.
    const int count = EventsWakeEvent ? 2 : 1;
    WaitEvtA(count, handles, EventsWaitMs, false);
    if (Terminated) return;
    schedule_.Step();
}

void TEventsThread::InvokeDone() {
    ActiveEvents().Clear();
}

void StartEventsThread(const TWallClock& clock) {
    eventsThread = std::make_unique<TEventsThread>(clock);
    eventsThread->SetPriority(plat::ThreadPriority::Lowest);
    eventsThread->SetSuspended(false);
}

void StopEventsThread() {
    if (!eventsThread) return;
    // The thread must have ended before the object goes, since it waits on wake_, which the
    // destructor closes.
    eventsThread->Stop();
    eventsThread->WaitFor();
    eventsThread.reset();
}
