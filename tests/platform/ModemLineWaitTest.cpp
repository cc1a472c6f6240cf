#include "platform/ModemLineWait.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/UniqueFd.h"

namespace {

using plat::ModemLineWaiter;
using Outcome = ModemLineWaiter::Outcome;

// A wait blocked in the kernel (a read of a pipe that nobody writes, as TIOCMIWAIT on a line that
// does not change) ends when another thread interrupts it, however close to the start of the
// call the interrupt comes: rounds of both at once, the interrupt at once or a moment later.
TEST(ModemLineWaitTest, AnInterruptEndsAWaitBlockedInTheKernelWhenEverItComes) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    plat::UniqueFd readEnd(fds[0]);
    plat::UniqueFd writeEnd(fds[1]);
    ModemLineWaiter waiter;
    auto blockingRead = [&] {
        char byte;
        return ::read(readEnd.get(), &byte, 1) == 1 ? 0 : -1;
    };
    for (int round = 0; round < 200; ++round) {
        std::atomic<bool> started{false};
        Outcome outcome = Outcome::Changed;
        std::thread waiting([&] {
            started = true;
            outcome = waiter.Wait(blockingRead);
        });
        while (!started) std::this_thread::yield();
        if (round % 2) std::this_thread::sleep_for(std::chrono::microseconds(round * 10));
        waiter.Interrupt();
        waiting.join();
        EXPECT_EQ(outcome, Outcome::Interrupted) << round;
    }
}

TEST(ModemLineWaitTest, AnInterruptBeforeTheWaitEndsTheNextOneAtOnceAndOnlyThatOne) {
    ModemLineWaiter waiter;
    int calls = 0;
    auto changes = [&] {
        ++calls;
        return 0;
    };
    waiter.Interrupt();
    EXPECT_EQ(waiter.Wait(changes), Outcome::Interrupted);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(waiter.Wait(changes), Outcome::Changed);
    EXPECT_EQ(calls, 1);
}

TEST(ModemLineWaitTest, APseudoTerminalOffersNoWaitAndOtherFailuresAreSaidApart) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    plat::UniqueFd m(master);
    plat::UniqueFd s(slave);
    ModemLineWaiter waiter;
    EXPECT_EQ(waiter.Wait(slave), Outcome::Unsupported);
    EXPECT_EQ(waiter.Wait([] {
        errno = EIO;
        return -1;
    }),
              Outcome::Failed);
}

} // namespace
