#pragma once
// What a non-visual component needs of the main thread: a worker's call that runs there while the
// worker waits, and one-shot timers that fire there. The program gives it the event loop's; tests
// give it one they pump themselves.

#include <cstdint>
#include <functional>
#include <memory>

#include "core/base/Events.h"

class TOneShotTimer {
public:
    virtual ~TOneShotTimer() = default;
    // Starts the count again with the new interval.
    virtual void SetInterval(uint32_t ms) = 0;
    [[nodiscard]] virtual uint32_t Interval() const = 0;
};

class TMainThreadCalls {
public:
    virtual ~TMainThreadCalls() = default;
    // Runs call on the main thread and returns when it has run, or as soon as stopEvent is set:
    // a stopping worker never waits for a main thread that is waiting for it. The call may then
    // still run later, so it must hold what it uses.
    virtual void Synchronize(std::function<void()> call, const THandle& stopEvent) = 0;
    // fire runs once on the main thread after ms unless the timer is freed first; fire may free
    // the timer.
    [[nodiscard]] virtual std::unique_ptr<TOneShotTimer> StartOneShot(uint32_t ms,
                                                                      std::function<void()> fire) = 0;
};
