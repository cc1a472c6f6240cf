#pragma once
// Sleeping in equal steps of the monotonic clock: each wake-up is an absolute deadline, so that a
// loop keeps pace with the clock instead of drifting by the cost of each step.

#include <time.h>

#include <cstdint>

namespace plat {

class PeriodicSleeper {
public:
    // The first step ends one period from now.
    explicit PeriodicSleeper(int64_t periodNs);
    // Sleeps until the end of the current step (returns at once when it is past) and starts the
    // next one.
    void SleepUntilNextStep();

private:
    int64_t period_;
    timespec next_{};
};

} // namespace plat
