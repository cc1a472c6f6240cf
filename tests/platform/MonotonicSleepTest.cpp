#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/MonotonicSleep.h"
#include "tests/support/WaitFor.h"

TEST(PeriodicSleeper, WakeEndsTheSleepUnderWayAndEveryLaterOne) {
    // Steps of an hour: only the wake-up can end them within the test.
    plat::PeriodicSleeper sleeper(3600LL * 1'000'000'000);
    std::atomic<int> steps{0};
    std::thread loop([&] {
        sleeper.SleepUntilNextStep();
        steps = 1;
        sleeper.SleepUntilNextStep();
        steps = 2;
    });
    sleeper.Wake();
    EXPECT_TRUE(WaitUntil([&] { return steps == 2; }));
    loop.join();
}

TEST(PeriodicSleeper, KeepsItsStepsWithoutAWakeUp) {
    plat::PeriodicSleeper sleeper(1'000'000);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) sleeper.SleepUntilNextStep();
    // The deadlines are absolute: twenty steps of a millisecond take at least twenty.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}
