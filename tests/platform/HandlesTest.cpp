#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/Handles.h"
#include "tests/support/WaitFor.h"

using namespace plat;

TEST(Events, AutoResetWakesExactlyOneOfTwoWaiters) {
    Handle ev = CreateEventHandle(false, false);
    ASSERT_GE(ev, 0);
    std::atomic<int> woken{0};
    auto waiter = [&] {
        if (WaitForHandles({&ev, 1}, 2000, false) == WaitObject0) ++woken;
    };
    std::thread a(waiter), b(waiter);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(SetEventHandle(ev));
    a.join();
    b.join();
    EXPECT_EQ(woken, 1);
    CloseHandle(ev);
}

TEST(Events, ManualResetStaysSetUntilReset) {
    Handle ev = CreateEventHandle(true, false);
    EXPECT_EQ(WaitForHandles({&ev, 1}, 0, false), WaitTimeout);
    SetEventHandle(ev);
    EXPECT_EQ(WaitForHandles({&ev, 1}, 0, false), WaitObject0);
    EXPECT_EQ(WaitForHandles({&ev, 1}, 0, false), WaitObject0);
    ResetEventHandle(ev);
    EXPECT_EQ(WaitForHandles({&ev, 1}, 10, false), WaitTimeout);
    CloseHandle(ev);
}

TEST(Events, WaitReturnsLowestSignalledIndexOrAll) {
    Handle evs[3] = {CreateEventHandle(true, false), CreateEventHandle(false, true), CreateEventHandle(true, true)};
    EXPECT_EQ(WaitForHandles(evs, 0, false), WaitObject0 + 1);
    // The auto-reset one was consumed by that wait.
    EXPECT_EQ(WaitForHandles(evs, 0, false), WaitObject0 + 2);
    EXPECT_EQ(WaitForHandles(evs, 20, true), WaitTimeout);
    SetEventHandle(evs[0]);
    SetEventHandle(evs[1]);
    EXPECT_EQ(WaitForHandles(evs, 100, true), WaitObject0);
    EXPECT_EQ(WaitForHandles({&evs[1], 1}, 0, false), WaitTimeout);
    for (Handle h : evs) CloseHandle(h);
}

TEST(Events, WaitOnClosedHandleFails) {
    Handle ev = CreateEventHandle(true, false);
    CloseHandle(ev);
    EXPECT_EQ(WaitForHandles({&ev, 1}, 10, false), WaitFailed);
}
