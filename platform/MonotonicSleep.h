#pragma once
// Sleeping in equal steps of the monotonic clock: each wake-up is an absolute deadline, so that a
// loop keeps pace with the clock instead of drifting by the cost of each step.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace plat {

class PeriodicSleeper {
public:
    // The first step ends one period from now.
    explicit PeriodicSleeper(int64_t periodNs);
    // Sleeps until the end of the current step (returns at once when it is past, or once the
    // sleeper was woken) and starts the next one.
    void SleepUntilNextStep();
    // Ends the sleep under way and every later one at once, so that the loop can stop without
    // waiting out its step. From any thread.
    void Wake();

private:
    using Clock = std::chrono::steady_clock;

    Clock::duration period_;
    Clock::time_point next_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool woken_ = false;
};

} // namespace plat
