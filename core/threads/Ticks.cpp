/*
 * Keeps a tick counter that one thread raises every 50 ms, and timers that store their start and
 * expiry as values of that counter. Setting a timer reads the counter once; the queries compare it
 * with the stored ticks and convert at 20 ticks a second. StartTickThread has to run before timers
 * are set, since a zero Start counts as not installed.
 */
#include "core/threads/Ticks.h"

#include <memory>

#include "core/base/Lcg.h"
#include "core/text/GlobalFail.h"
#include "core/threads/Thread.h"
#include "platform/MonotonicSleep.h"

std::atomic<uint32_t> TickCounter{0};

void SetTimerTicks(TickTimer& t, uint32_t ticks) {
    uint32_t now = TickCounter;
    t.Start = now;
    t.Expiry = now + ticks;
}

void SetTimerSecs(TickTimer& t, uint32_t secs) {
    SetTimerTicks(t, secs * 20);
}

// Rounds up to whole ticks, so 120 ms becomes 3 ticks and 100 ms stays 2.
void SetTimerMs(TickTimer& t, uint32_t ms) {
    SetTimerTicks(t, ms / 50 + (ms % 50 != 0 ? 1 : 0));
}

// For a = 100 the result lies between 50 and 149.
uint32_t RandomSpread(uint32_t a) {
    return a + LcgRandom(a) - a / 2;
}

void SetTimerSecsRandom(TickTimer& t, uint32_t secs) {
    SetTimerTicks(t, RandomSpread(secs * 20));
}

void ClearTimer(TickTimer& t) {
    t.Start = t.Expiry = 0;
}

bool TimerInstalled(const TickTimer& t) {
    return t.Start != 0 && t.Expiry != 0;
}

// The expiry tick itself still counts as running: with Expiry 120 this turns true at tick 121,
// though TimerLeftMs is already 0 at 120.
bool TimerExpired(const TickTimer& t) {
    if (!TimerInstalled(t)) GlobalFail("Attempt do invoke TimerExpired() on uninstalled timer");
    return TickCounter > t.Expiry;
}

uint32_t TimerElapsedTicks(const TickTimer& t) {
    if (!TimerInstalled(t)) return TimerNotInstalled;
    return TickCounter - t.Start;
}

uint32_t TimerLeftMs(const TickTimer& t) {
    if (!TimerInstalled(t)) return TimerNotInstalled;
    uint32_t now = TickCounter;
    return t.Expiry < now ? 0 : (t.Expiry - now) * 50;
}

uint32_t TimerLeftSecs(const TickTimer& t) {
    if (!TimerInstalled(t)) return TimerNotInstalled;
    uint32_t now = TickCounter;
    return t.Expiry < now ? 0 : (t.Expiry - now) / 20;
}

// TimerNotInstalled is the largest uint32_t, so uninstalled timers never win, and an empty list
// returns it.
uint32_t MinTimerLeft(std::span<const TickTimer* const> timers) {
    uint32_t least = TimerNotInstalled;
    for (const TickTimer* t : timers) {
        uint32_t left = TimerLeftMs(*t);
        if (left < least) least = left;
    }
    return least;
}

namespace {

class TTickThread : public T_Thread {
public:
    TTickThread() : T_Thread("Main Timer"), sleeper_(50'000'000) {}

    // Stops the thread without waiting out the tick it sleeps in.
    void Stop() {
        // Set before the wake-up, so that the woken thread already finds it.
        Terminated = true;
        sleeper_.Wake();
    }

protected:
    void InvokeExec() override {
        ++TickCounter;
        sleeper_.SleepUntilNextStep();
    }

private:
    plat::PeriodicSleeper sleeper_;
};

std::unique_ptr<TTickThread> tickThread;

} // namespace

void StartTickThread() {
    // Makes the counter non-zero before the thread first runs, so timers set from here on count as
    // installed.
    ++TickCounter;
    tickThread = std::make_unique<TTickThread>();
    tickThread->SetPriority(plat::ThreadPriority::TimeCritical);
    tickThread->SetSuspended(false);
}

void StopTickThread() {
    if (!tickThread) return;
    tickThread->Stop();
    // The thread must have ended before reset destroys the sleeper it uses.
    tickThread->WaitFor();
    tickThread.reset();
}
