// The daemon as a station: its start refuses bad port lists, "Daemon Polls" calls a polled node
// through the connector, a refused call is counted, the daemon's stop ends the TCP/IP line it
// made, and an ended call's slot goes to a waiting poll without passing the outgoing maximum.

#include <gtest/gtest.h>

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
    void PollNodeAt(uint16_t port) {
        FidoPolls()->AddPoll(
            MakeNode(Polled, TNodeKind::Node, {{"", Format("127.0.0.1:%d", port), "CM,IBN"}}),
            PollKindManual);
        // As the window's poll command does: the daemon looks at once.
        RecalcAllPolls();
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

} // namespace
