#include "platform/MonotonicSleep.h"

namespace plat {
namespace {

constexpr int64_t NsPerSecond = 1'000'000'000;

} // namespace

PeriodicSleeper::PeriodicSleeper(int64_t periodNs) : period_(periodNs) {
    ::clock_gettime(CLOCK_MONOTONIC, &next_);
}

void PeriodicSleeper::SleepUntilNextStep() {
    int64_t nsec = next_.tv_nsec + period_;
    next_.tv_sec += static_cast<time_t>(nsec / NsPerSecond);
    next_.tv_nsec = static_cast<long>(nsec % NsPerSecond);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next_, nullptr) != 0) {
    }
}

} // namespace plat
