// BinkP driven step by step over memory while the clock stands still: no step may wait for a
// timer by spinning, whatever the remote sends meanwhile.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/threads/Ticks.h"
#include "lines/BinkpCommand.h"
#include "protocols/binkp/BinkP.h"
#include "tests/protocols/binkp/BinkpFixture.h"
#include "tests/support/ports/MemoryPort.h"

namespace {

TEST(BinkpStandingClockTest, AFrameAfterTheEndOfTheSessionLeavesTheStepToReturn) {
    TickCounter = 1000;
    TMemoryPort port;
    TBinkP binkp(port);
    TBinkpTestEvents events;
    binkp.LogFile = &events;
    binkp.Start([](TBaseProtocol&) { return TAcceptAnswer::Accept; },
                [](TBaseProtocol&, TReceiveDisposition) {}, [](TBaseProtocol&) {},
                [](TBaseProtocol&, TSendDisposition) {});
    port.Feed(Frame(TBinkpCmd::M_NUL, "SYS scripted") + Frame(TBinkpCmd::M_ADR, "2:5020/1") +
              Frame(TBinkpCmd::M_PWD, "-") + Frame(TBinkpCmd::M_EOB, ""));
    for (int i = 0; i < 20 && binkp.SessionState() != TBinkpSessionState::PreDone; ++i)
        ASSERT_FALSE(binkp.NextStep());
    ASSERT_EQ(binkp.SessionState(), TBinkpSessionState::PreDone);

    // Before the mend, a late frame was left pending and the step spun on it for ever here.
    port.Feed(Frame(TBinkpCmd::M_NUL, "late") + Frame(TBinkpCmd::M_NUL, "later"));
    EXPECT_FALSE(binkp.NextStep());
    EXPECT_EQ(port.Unread(), 0u);
    EXPECT_EQ(binkp.SessionState(), TBinkpSessionState::PreDone);

    TickCounter += 1000;
    EXPECT_TRUE(binkp.NextStep());
    EXPECT_EQ(binkp.Result, TProtocolResult::Ok);
}

} // namespace
