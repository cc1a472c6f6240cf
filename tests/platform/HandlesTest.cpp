/*
 * Checks plat events and WaitForHandles: the two reset kinds, the index a wait returns, waiting
 * for all, and what becomes of an event that is closed or moved. An auto-reset event is used up by
 * the wait it satisfies, while a manual one stays set until Reset, so the order of waits within a
 * test decides the later results. Descriptors serve as evidence that ownership passed on and
 * ended.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/Handles.h"
#include "tests/support/WaitFor.h"

using namespace plat;

TEST(Events, AutoResetWakesExactlyOneOfTwoWaiters) {
    Event ev = Event::Create(EventReset::Auto, false);
    ASSERT_TRUE(ev);
    std::atomic<int> waiting{0}, woken{0};
    auto waiter = [&] {
        ++waiting;
        // The waiter that is not woken runs into the 2000 ms bound, so both threads end and can be
        // joined.
        if (WaitForHandles({{WaitHandle(ev)}}, 2000, false) == WaitObject0) ++woken;
    };
    std::thread a(waiter), b(waiter);
    // The count goes up just before the wait starts, so Set may come a little early. That does no
    // harm, as the event stays set until a wait takes it.
    ASSERT_TRUE(WaitUntil([&] { return waiting == 2; }));
    ASSERT_TRUE(ev.Set());
    a.join();
    b.join();
    EXPECT_EQ(woken, 1);
}

TEST(Events, ManualResetStaysSetUntilReset) {
    Event ev = Event::Create(EventReset::Manual, false);
    const WaitHandle h[] = {ev};
    EXPECT_EQ(WaitForHandles(h, 0, false), WaitTimeout);
    ev.Set();
    EXPECT_EQ(WaitForHandles(h, 0, false), WaitObject0);
    EXPECT_EQ(WaitForHandles(h, 0, false), WaitObject0);
    ev.Reset();
    EXPECT_EQ(WaitForHandles(h, 10, false), WaitTimeout);
}

TEST(Events, WaitReturnsLowestSignalledIndexOrAll) {
    // Starts as unset manual, set auto-reset, set manual. The first wait returns index 1 and
    // resets it, so the second finds only index 2.
    Event evs[3] = {Event::Create(EventReset::Manual, false), Event::Create(EventReset::Auto, true),
                    Event::Create(EventReset::Manual, true)};
    const WaitHandle h[] = {evs[0], evs[1], evs[2]};
    EXPECT_EQ(WaitForHandles(h, 0, false), WaitObject0 + 1);
    // The auto-reset one was consumed by that wait.
    EXPECT_EQ(WaitForHandles(h, 0, false), WaitObject0 + 2);
    // Waiting for all must time out while 0 and 1 are unset, even though 2 is ready.
    EXPECT_EQ(WaitForHandles(h, 20, true), WaitTimeout);
    evs[0].Set();
    evs[1].Set();
    EXPECT_EQ(WaitForHandles(h, 100, true), WaitObject0);
    // A wait on the auto-reset event alone: the wait for all has consumed it as well.
    EXPECT_EQ(WaitForHandles({&h[1], 1}, 0, false), WaitTimeout);
}

TEST(Events, ClosedOrEmptyEventFailsEveryUse) {
    Event ev = Event::Create(EventReset::Manual, false);
    // A handle taken while the event was open. It must fail after Close just like one made from
    // the empty event.
    const WaitHandle stale[] = {ev};
    EXPECT_TRUE(ev.Close());
    EXPECT_FALSE(ev);
    EXPECT_EQ(WaitForHandles({{WaitHandle(ev)}}, 10, false), WaitFailed);
    EXPECT_EQ(WaitForHandles(stale, 10, false), WaitFailed);
    EXPECT_FALSE(ev.Set());
    EXPECT_FALSE(Event().Reset());
}

TEST(Events, MovingHandsTheEventOnAndTheLastOwnerClosesIt) {
    Event first = Event::Create(EventReset::Auto, false);
    const int fd = first.Descriptor();
    Event second = std::move(first);
    EXPECT_FALSE(first);
    EXPECT_EQ(second.Descriptor(), fd);
    EXPECT_EQ(second.Kind(), EventReset::Auto);
    {
        Event third;
        third = std::move(second);
        EXPECT_TRUE(third.Set());
    }
    // The descriptor went with the last owner.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

// An event cannot be closed by the descriptor routine, and once closed, its number is to the next
// wait whatever now holds it: a pipe's data must stay in the pipe.
TEST(Events, PipeOnANumberAnEventHadIsNeverTakenForAnEvent) {
    static_assert(!std::is_convertible_v<const Event&, Handle>);
    static_assert(!std::is_invocable_v<decltype(&CloseHandle), const Event&>);
    Event ev = Event::Create(EventReset::Auto, false);
    const int number = ev.Descriptor();
    // Closes the event and so frees its number. pipe2 hands out the lowest free descriptors, read
    // end first, so the pipe is expected to get it.
    ev = Event();
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
    ASSERT_EQ(readEnd.get(), number) << "the pipe did not get the event's number";
    const char data[] = "8 bytes!";
    ASSERT_EQ(::write(writeEnd.get(), data, 8), 8);
    const WaitHandle h[] = {readEnd};
    // If the number were still taken for an auto-reset event, the first wait could swallow the
    // data. The second wait and the full read of 8 bytes show that it did not.
    EXPECT_EQ(WaitForHandles(h, 1000, false), WaitObject0);
    EXPECT_EQ(WaitForHandles(h, 0, false), WaitObject0);
    char back[8] = {};
    EXPECT_EQ(::read(readEnd.get(), back, sizeof back), 8);
    EXPECT_EQ(std::string(back, 8), "8 bytes!");
}
