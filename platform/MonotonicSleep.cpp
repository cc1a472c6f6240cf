#include "platform/MonotonicSleep.h"

namespace plat {

PeriodicSleeper::PeriodicSleeper(int64_t periodNs)
    : period_(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(periodNs))),
      next_(Clock::now()) {}

void PeriodicSleeper::SleepUntilNextStep() {
    next_ += period_;
    std::unique_lock<std::mutex> lock(lock_);
    // The steady clock is the monotonic one: the deadline is absolute, as with clock_nanosleep.
    wake_.wait_until(lock, next_, [this] { return woken_; });
}

void PeriodicSleeper::Wake() {
    {
        std::lock_guard<std::mutex> lock(lock_);
        woken_ = true;
    }
    wake_.notify_all();
}

} // namespace plat
