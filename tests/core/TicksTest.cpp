/*
 * Checks timers that store a start and an expiry in ticks of 50 ms and are judged against the
 * global TickCounter. The tests move that counter by hand, so no real time has to pass, and
 * TicksAt puts the old value back.
 */
#include <gtest/gtest.h>

#include "core/text/GlobalFail.h"
#include "core/threads/Ticks.h"

namespace {

// The counter stands still in these tests: "Main Timer" is not running.
struct TicksAt {
    // The old value is saved by the initializer before the body overwrites the counter.
    explicit TicksAt(uint32_t now) : saved(TickCounter) { TickCounter = now; }
    ~TicksAt() { TickCounter = saved; }
    uint32_t saved;
};

} // namespace

TEST(TickTimer, MillisecondsRoundUpToWholeTicks) {
    TicksAt at(100);
    struct Row {
        uint32_t ms, ticks;
    } rows[] = {{0, 0}, {1, 1}, {50, 1}, {51, 2}, {100, 2}, {1000, 20}};
    // Any started tick counts in full: 50 ms is one tick, 51 ms is two.
    for (const Row& r : rows) {
        TickTimer t;
        SetTimerMs(t, r.ms);
        EXPECT_EQ(t.Expiry - t.Start, r.ticks) << r.ms << " ms";
    }
}

TEST(TickTimer, ZeroTickTimerExpiresOnlyAfterTheNextTick) {
    TicksAt at(10);
    TickTimer t;
    SetTimerTicks(t, 0);
    // No time is left, yet the timer has not expired: the counter must go past the expiry, not
    // just reach it.
    EXPECT_FALSE(TimerExpired(t));
    EXPECT_EQ(TimerLeftMs(t), 0u);
    TickCounter = 11;
    EXPECT_TRUE(TimerExpired(t));
}

TEST(TickTimer, LeftAndElapsed) {
    TicksAt at(1000);
    TickTimer t;
    // Three seconds are 60 ticks, so the expiry is 1060. At 1030 half is left, 1500 ms, which is 1
    // when cut to whole seconds.
    SetTimerSecs(t, 3);
    EXPECT_EQ(TimerLeftMs(t), 3000u);
    EXPECT_EQ(TimerLeftSecs(t), 3u);
    TickCounter = 1030;
    EXPECT_EQ(TimerElapsedTicks(t), 30u);
    EXPECT_EQ(TimerLeftMs(t), 1500u);
    EXPECT_EQ(TimerLeftSecs(t), 1u);
    // One tick past the expiry, where an unsigned difference would wrap to a huge number; the
    // answer must be 0.
    TickCounter = 1061;
    EXPECT_EQ(TimerLeftMs(t), 0u);
    EXPECT_EQ(TimerLeftSecs(t), 0u);
}

TEST(TickTimer, ClearedTimerRaisesAndReportsNotInstalled) {
    TicksAt at(5);
    TickTimer t;
    SetTimerSecs(t, 1);
    ClearTimer(t);
    EXPECT_FALSE(TimerInstalled(t));
    EXPECT_THROW((void)TimerExpired(t), EGlobalFailure);
    EXPECT_EQ(TimerLeftMs(t), 0xFFFFFFFFu);
    EXPECT_EQ(TimerLeftSecs(t), 0xFFFFFFFFu);
    EXPECT_EQ(TimerElapsedTicks(t), 0xFFFFFFFFu);
}

TEST(TickTimer, TimerSetBeforeTheTickThreadIsNotInstalled) {
    // A start of 0 is what marks a timer as not installed, so one set while the counter is still 0
    // does not count.
    TicksAt at(0);
    TickTimer t;
    SetTimerSecs(t, 5);
    EXPECT_FALSE(TimerInstalled(t));
}

TEST(TickTimer, MinTimerLeftSkipsUninstalled) {
    TicksAt at(50);
    TickTimer a, b, none;
    SetTimerSecs(a, 4);
    SetTimerMs(b, 500);
    const TickTimer* timers[] = {&none, &a, &b};
    EXPECT_EQ(MinTimerLeft(timers), 500u);
    const TickTimer* empty[] = {&none};
    // With no installed timer the answer is the largest value, as if nothing were ever due.
    EXPECT_EQ(MinTimerLeft(empty), 0xFFFFFFFFu);
}

TEST(TickTimer, RandomSpreadStaysInItsBounds) {
    for (uint32_t a : {1u, 2u, 7u, 100u, 1200u}) {
        for (int i = 0; i < 200; ++i) {
            uint32_t v = RandomSpread(a);
            // For a = 7 the half is 3, so results run from 4 to 10; for a = 1 only 1 is possible.
            EXPECT_GE(v, a - a / 2);
            EXPECT_LE(v, a + a - 1 - a / 2);
        }
    }
}
