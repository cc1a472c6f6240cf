// The daemon as a station: its start refuses bad port lists, "Daemon Polls" calls a polled node
// through the connector, a refused call is counted, the daemon's stop ends the TCP/IP line it
// made, and an ended call's slot goes to a waiting poll without passing the outgoing maximum.

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "core/threads/Ticks.h"
#include "engine/log/LogContainer.h"
#include "engine/polls/Daemon.h"
#include "engine/polls/FidoPolls.h"
#include "lines/IpMessages.h"
#include "lines/SockDaemon.h"
#include "tests/engine/polls/DaemonFixture.h"
#include "tests/engine/polls/PollsFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/WaitFor.h"

namespace {

const TFidoAddress Polled{2, 5020, 1, 0};

class DaemonPollsTest : public DaemonStationTest {
protected:
    void PortLists(std::initializer_list<std::string_view> lists, int32_t maxOut = 2) {
        TCfgLock lock;
        Cfg().IPData->Ports->SetFromArray(lists);
        Cfg().IPData->MaxIn = 2;
        Cfg().IPData->MaxOut = maxOut;
    }
    void PollNodeAt(uint16_t port, const TFidoAddress& addr = Polled) {
        FidoPolls()->AddPoll(MakeNode(addr, TNodeKind::Node, {{"", Format("127.0.0.1:%d", port), "CM,IBN"}}),
                             PollKindManual);
        // As the window's poll command does: the daemon looks at once.
        RecalcAllPolls();
    }
    // The listeners that a call reached within the bound (accepted); none when no call came.
    template <size_t N>
    static std::vector<plat::UniqueFd> CallsAt(TLoopbackListener (&nodes)[N], int boundMs) {
        pollfd waiting[N];
        for (size_t i = 0; i < N; ++i) waiting[i] = {nodes[i].Fd(), POLLIN, 0};
        std::vector<plat::UniqueFd> calls;
        if (::poll(waiting, N, boundMs) <= 0) return calls;
        for (size_t i = 0; i < N; ++i)
            if (waiting[i].revents & POLLIN) calls.push_back(nodes[i].Accept(1000));
        return calls;
    }
    // Polls that a line or a call holds.
    static int HeldPolls() {
        std::lock_guard guard(FidoPolls()->Mutex());
        return static_cast<int>(std::count_if(FidoPolls()->Items().begin(), FidoPolls()->Items().end(),
                                              [](const auto& poll) { return !poll->Owner.IsNone(); }));
    }
};

TEST_F(DaemonPollsTest, PortListsOutsideThePortRangeAreRefusedWithAReason) {
    for (auto lists :
         {std::vector<std::string_view>{"0", "", ""}, std::vector<std::string_view>{"", "", "70000"}}) {
        PortLists({lists[0], lists[1], lists[2]});
        EXPECT_FALSE(RunDaemon());
        EXPECT_FALSE(DaemonRunning());
    }
    std::string log = DaemonLogText();
    EXPECT_NE(log.find("\"0\", which is no port number of 1..65535"), std::string::npos) << log;
    EXPECT_NE(log.find("\"70000\", which is no port number of 1..65535"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(Flags("active.ip")));
}

TEST_F(DaemonPollsTest, RefusedCallCountsANoConnectAndReleasesThePoll) {
    PortLists({"", "", ""});
    ASSERT_TRUE(RunDaemon());
    EXPECT_TRUE(std::filesystem::exists(Flags("active.ip")));
    PollNodeAt(FreeTcpPort());
    ASSERT_TRUE(WaitUntil(
        [&] {
            return PollsLogText().find("2:5020/1 - no connect [1+] (connection refused)") !=
                   std::string::npos;
        },
        std::chrono::seconds(20)))
        << PollsLogText() << DaemonLogText();
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard guard(FidoPolls()->Mutex());
        return FidoPolls()->Find(Polled) && FidoPolls()->Find(Polled)->Owner.IsNone();
    }));
    EXPECT_NE(DaemonLogText().find("Begin"), std::string::npos);
    StopDaemon({});
    EXPECT_FALSE(std::filesystem::exists(Flags("active.ip")));
}

TEST_F(DaemonPollsTest, CallReachesTheNodeAndTheStopEndsItsLineWhoseEndMessageIsThenIgnored) {
    TLoopbackListener node;
    PortLists({"", "", ""});
    ASSERT_TRUE(RunDaemon());
    PollNodeAt(node.Port());
    plat::UniqueFd call = node.Accept(20000);
    ASSERT_TRUE(call.valid()) << PollsLogText() << DaemonLogText();
    ASSERT_TRUE(WaitUntil([] { return MailerThreadCount() == 1; }));
    TMailerThread* line = MailerThreads().Items().front().get();
    EXPECT_FALSE(line->IsDialup());
    {
        std::lock_guard guard(FidoPolls()->Mutex());
        ASSERT_NE(FidoPolls()->Find(Polled), nullptr);
        EXPECT_EQ(FidoPolls()->Find(Polled)->Owner, TPollOwner::Line(line));
    }
    StopDaemon({});
    EXPECT_EQ(MailerThreadCount(), 0);
    // The end message the line posted comes after the stop freed it.
    EXPECT_FALSE(FreeEndedLine(line));
    // The stop looks the polls up again; this node is in no nodelist of the test.
    EXPECT_NE(PollsLogText().find("-Poll/Node destroyed  2:5020/1"), std::string::npos) << PollsLogText();
    EXPECT_EQ(FidoPolls()->Count(), 0);
    // Our own call went to the node: its end is no caller's DISCONNECT From.
    const std::string daemonLog = DaemonLogText();
    EXPECT_NE(daemonLog.find("DISCONNECT To 127.0.0.1 - Aborted"), std::string::npos) << daemonLog;
    EXPECT_EQ(daemonLog.find("DISCONNECT From"), std::string::npos) << daemonLog;
}

// With one outgoing slot, the waiting poll is called as soon as the call before it has been
// freed, not at the next round of "Daemon Polls" (30 to 90 seconds after the one that found the
// slot taken); and not before the freeing either, when the ended call may still hold its poll.
TEST_F(DaemonPollsTest, AnEndedCallHandsItsSlotToTheWaitingPollOnceItsLineIsFreed) {
    TLoopbackListener nodes[2];
    PortLists({"", "", ""}, 1);
    ASSERT_TRUE(RunDaemon());
    PollNodeAt(nodes[0].Port());
    PollNodeAt(nodes[1].Port(), TFidoAddress{2, 5020, 3, 0});
    std::vector<plat::UniqueFd> first = CallsAt(nodes, 20000);
    ASSERT_EQ(first.size(), 1u) << PollsLogText() << DaemonLogText();
    ASSERT_TRUE(first[0].valid());
    EXPECT_TRUE(first[0].Close());
    // The cut call is counted on its poll and lets it go; its line ends, and waits to be freed.
    ASSERT_TRUE(WaitUntil([] { return HeldPolls() == 0; }, std::chrono::seconds(20)))
        << PollsLogText() << DaemonLogText();
    ASSERT_TRUE(WaitUntil([] { return FreeOutSlots == 1; }, std::chrono::seconds(20)));
    EXPECT_TRUE(CallsAt(nodes, 1000).empty()) << "called before the ended line was freed\n" << PollsLogText();
    ASSERT_TRUE(WaitUntil([&] { return FreeEndedLines() == 1; }, std::chrono::seconds(20)));
    std::vector<plat::UniqueFd> next = CallsAt(nodes, 20000);
    ASSERT_EQ(next.size(), 1u) << PollsLogText() << DaemonLogText();
    EXPECT_TRUE(next[0].valid());
}

// While calls end and their slots go to the waiting polls, the node ends that the daemon holds at
// once (taken or still waiting in a listener's queue) never outnumber its outgoing slots.
TEST_F(DaemonPollsTest, HandedOverSlotsNeverExceedTheOutgoingMaximum) {
    constexpr size_t MaxOut = 2;
    constexpr int Nodes = 5;
    TLoopbackListener nodes[Nodes];
    PortLists({"", "", ""}, MaxOut);
    ASSERT_TRUE(RunDaemon());
    for (int i = 0; i < Nodes; ++i) PollNodeAt(nodes[i].Port(), TFidoAddress{2, 5020, 10 + i, 0});
    std::vector<plat::UniqueFd> held;
    int called = 0;
    const auto take = [&](int boundMs) {
        std::vector<plat::UniqueFd> calls = CallsAt(nodes, boundMs);
        for (plat::UniqueFd& call : calls) {
            EXPECT_TRUE(call.valid());
            held.push_back(std::move(call));
            ++called;
        }
        return !calls.empty();
    };
    while (called < Nodes) {
        // A slot goes on once its line is freed, as the window's dispatcher does it.
        ASSERT_TRUE(WaitUntil(
            [&] {
                (void)FreeEndedLines();
                return take(100);
            },
            std::chrono::seconds(20)))
            << called << " called\n"
            << PollsLogText() << DaemonLogText();
        // A call beyond the maximum would follow at once: it is given a moment to show.
        (void)take(300);
        // A line the daemon ended by itself holds no slot any more.
        std::erase_if(held, [](const plat::UniqueFd& call) { return ClosedWithin(call.get(), 0); });
        ASSERT_LE(held.size(), MaxOut) << PollsLogText() << DaemonLogText();
        // Every slot is taken: the oldest call ends, and its slot goes on to a waiting poll.
        if (held.size() == MaxOut) held.erase(held.begin());
    }
    EXPECT_EQ(called, Nodes);
    EXPECT_GE(FreeOutSlots, 0);
}

} // namespace
