#pragma once
// "Events": keeps the active list of the configured events, one count a minute, and rebuilds
// it when the dialogs changed the events or the clock jumped.

#include <memory>

#include "core/base/Events.h"
#include "core/threads/Thread.h"
#include "engine/events/WallClock.h"

// The minute-keeping of the thread, apart from its waits.
class TEventsSchedule {
public:
    explicit TEventsSchedule(const TWallClock& clock) : clock_(clock) {}

    // Notes the minute and builds the list, primed through this minute.
    void Start();
    // After each wait: a change of the events rebuilds; a new minute is counted when it follows
    // the noted one, and any other jump of the clock (a suspend, a stall, a clock step, either
    // way) rebuilds with the look-back, so that no minute is lost.
    void Step();

private:
    void Rebuild(const TClockMinute& now);

    const TWallClock& clock_;
    TClockMinute noted_;
};

class TEventsThread : public T_Thread {
public:
    explicit TEventsThread(const TWallClock& clock);
    ~TEventsThread() override;
    // Sets Terminated and wakes the thread.
    void Stop();

protected:
    void InvokeExec() override;
    void InvokeDone() override;

private:
    THandle wake_;
    TEventsSchedule schedule_;
    bool started_ = false;
};

// Made and started by the mailer services (lowest priority); stopped at their end.
void StartEventsThread(const TWallClock& clock = SystemWallClock());
void StopEventsThread();
