// A poll's whole life against binkd: the daemon calls the polled node, the BinkP session sends
// what the outbound holds for it, the poll ends as "OK" and the flow lists are gone; a node that
// does not answer is counted until its tries are spent, stands off, and is called again once the
// stand-off is over. binkd calling the daemon delivers into the inbound its password gives.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/ftn/OnlineTimes.h"
#include "core/threads/Ticks.h"
#include "engine/polls/Daemon.h"
#include "engine/polls/FidoPolls.h"
#include "tests/engine/polls/DaemonFixture.h"
#include "tests/engine/polls/PollsFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/WaitFor.h"
#include "tests/tools/BinkdNode.h"

namespace fs = std::filesystem;

namespace {

const TFidoAddress Binkd{2, 5020, 1, 0};

class DaemonBinkdTest : public DaemonStationTest {
protected:
    void SetUp() override {
        DaemonStationTest::SetUp();
        if (!BinkdInstalled()) GTEST_SKIP() << "binkd (package binkd) is not installed";
        ListenOn("", "", std::to_string(binkpPort_));
    }
    bool PollsLogHas(const std::string& text, std::chrono::seconds bound = std::chrono::seconds(60)) {
        return WaitUntil([&] { return PollsLogText().find(text) != std::string::npos; }, bound);
    }
    // Crash mail for binkd's node: a packet and a crash flow list with one file; what each holds.
    std::pair<std::string, std::string> CrashMailForBinkd() {
        const std::string packet = std::string(58, '\x02') + std::string(3000, 'm') + std::string(2, '\0');
        std::ofstream(Home("outb/139c0001.cut"), std::ios::binary) << packet;
        const std::string file = std::string(20000, 'c') + "end\n";
        std::ofstream(Home("crash.txt"), std::ios::binary) << file;
        std::ofstream(Home("outb/139c0001.clo"), std::ios::binary) << Home("crash.txt") << "\r\n";
        return {packet, file};
    }
    bool BinkdGot(const TBinkdNode& binkd, const std::string& content) {
        for (const auto& [name, bytes] : DirectoryFiles(binkd.Root + "/inb-ns"))
            if (bytes == content) return true;
        return false;
    }

    uint16_t binkpPort_ = FreeTcpPort();
};

TEST_F(DaemonBinkdTest, DaemonCallsThePolledNodeSendsItsMailAndEndsThePoll) {
    TBinkdNode binkd(dir_ / "binkd", "-");
    const std::string ours = std::string(30000, 'p') + "end\n";
    std::ofstream(fs::path(dir_ / "tobinkd.txt"), std::ios::binary) << ours;
    const std::string flow = Home("outb/139c0001.clo");
    std::ofstream(fs::path(flow), std::ios::binary) << (dir_ / "tobinkd.txt") << "\r\n";
    auto server = binkd.Serve();
    ASSERT_TRUE(ConnectWhenListening(binkd.Port).valid()) << binkd.Log();
    ASSERT_TRUE(RunDaemon());
    FidoPolls()->AddPoll(
        MakeNode(Binkd, TNodeKind::Node, {{"", Format("127.0.0.1:%d", binkd.Port), "CM,IBN"}}),
        PollKindManual);
    RecalcAllPolls();
    ASSERT_TRUE(PollsLogHas("-Poll/OK  2:5020/1")) << PollsLogText() << DaemonLogText() << binkd.Log();
    EXPECT_NE(PollsLogText().find("+Poll/Manual  2:5020/1"), std::string::npos);
    EXPECT_NE(PollsLogText().find("2:5020/1 - session complete"), std::string::npos);
    EXPECT_TRUE(BinkdGot(binkd, ours)) << binkd.Log();
    EXPECT_FALSE(fs::exists(flow)) << "the flow list is purged with the poll's end: " << TestFileText(flow);
    EXPECT_TRUE(fs::exists(dir_ / "tobinkd.txt"));
}

// Nobody makes this poll but the outbound: the daemon's own round finds the crash mail, takes the
// node's TCP/IP way from its override and calls.
TEST_F(DaemonBinkdTest, CrashMailInTheOutboundMakesAPollThatTheDaemonCallsAndEnds) {
    TBinkdNode binkd(dir_ / "binkd", "-");
    IpOverride(Binkd, Format("127.0.0.1:%d,CM,IBN", binkd.Port));
    auto [packet, file] = CrashMailForBinkd();
    auto server = binkd.Serve();
    ASSERT_TRUE(ConnectWhenListening(binkd.Port).valid()) << binkd.Log();
    ASSERT_TRUE(RunDaemon());
    ASSERT_TRUE(PollsLogHas("-Poll/OK  2:5020/1")) << PollsLogText() << DaemonLogText() << binkd.Log();
    const std::string log = PollsLogText();
    EXPECT_NE(log.find(Format("+Poll/Outb  2:5020/1  (127.0.0.1:%d,CM,IBN)", binkd.Port)), std::string::npos)
        << log;
    EXPECT_NE(log.find("2:5020/1 - session complete"), std::string::npos) << log;
    EXPECT_EQ(log.find("no connect"), std::string::npos) << log;
    EXPECT_TRUE(BinkdGot(binkd, packet)) << binkd.Log();
    EXPECT_TRUE(BinkdGot(binkd, file)) << binkd.Log();
    for (const char* gone : {"outb/139c0001.cut", "outb/139c0001.clo"})
        EXPECT_FALSE(fs::exists(Home(gone))) << gone;
    EXPECT_TRUE(fs::exists(Home("crash.txt"))) << "a plain flow-list line keeps its file";
    EXPECT_EQ(FidoPolls()->Count(), 0);
}

// binkd is not there at first: each round's call is refused and counted until NoC is reached;
// the poll then stands off (the trace says so) and is not called; once the stand-off is over the
// next round starts the counts again and the call gets through.
TEST_F(DaemonBinkdTest, AnUnansweredNodeStandsOffAfterItsTriesAndIsCalledAgainAfterwards) {
    UpdateMemVorIni([](TMemVorIni& ini) {
        ini.PollsFlags.NoC = 2;
        ini.PollsFlags.StandOff = 3;
    });
    TBinkdNode binkd(dir_ / "binkd", "-");
    IpOverride(Binkd, Format("127.0.0.1:%d,CM,IBN", binkd.Port));
    auto [packet, file] = CrashMailForBinkd();
    ASSERT_TRUE(RunDaemon());
    auto released = [] {
        std::lock_guard guard(FidoPolls()->Mutex());
        const TFidoPoll* poll = FidoPolls()->Find(Binkd);
        return poll && poll->Owner.IsNone();
    };
    ASSERT_TRUE(PollsLogHas("2:5020/1 - no connect [1/2]", std::chrono::seconds(20)))
        << PollsLogText() << DaemonLogText();
    ASSERT_TRUE(WaitUntil(released));
    // The window's poll command wakes the daemon for its next round.
    RecalcAllPolls();
    ASSERT_TRUE(PollsLogHas("2:5020/1 - no connect [2/2]", std::chrono::seconds(20)))
        << PollsLogText() << DaemonLogText();
    ASSERT_TRUE(WaitUntil(released));
    {
        std::lock_guard guard(FidoPolls()->Mutex());
        TFidoPoll* poll = FidoPolls()->Find(Binkd);
        ASSERT_NE(poll, nullptr);
        EXPECT_EQ(poll->NoConnectCount, 2u);
        EXPECT_EQ(poll->BusyCount, 0u);
        std::vector<std::string> trace =
            TracePoll(*FidoPolls(), *poll, {DaemonAsker(nullptr)}, CurrentUtcSlot());
        ASSERT_FALSE(trace.empty());
        EXPECT_EQ(trace[0], "Try counter exceeded, stand-off: 3 minutes left. Busy[0/99], NoConn[2/2], "
                            "Aborted[0/10]");
    }
    // binkd answers from now on, but the poll stands off until its time is over.
    auto server = binkd.Serve();
    ASSERT_TRUE(ConnectWhenListening(binkd.Port).valid()) << binkd.Log();
    TickCounter += 3 * 60 * 20 + 20;
    RecalcAllPolls();
    ASSERT_TRUE(PollsLogHas("-Poll/OK  2:5020/1")) << PollsLogText() << DaemonLogText() << binkd.Log();
    const std::string log = PollsLogText();
    const size_t expired = log.find("2:5020/1 - stand-off timeout expired");
    ASSERT_NE(expired, std::string::npos) << log;
    EXPECT_LT(expired, log.find("2:5020/1 - session complete")) << log;
    EXPECT_EQ(log.find("no connect [3/2]"), std::string::npos) << log;
    EXPECT_TRUE(BinkdGot(binkd, packet)) << binkd.Log();
    EXPECT_TRUE(BinkdGot(binkd, file)) << binkd.Log();
    EXPECT_FALSE(fs::exists(Home("outb/139c0001.cut")));
    EXPECT_FALSE(fs::exists(Home("outb/139c0001.clo")));
}

TEST_F(DaemonBinkdTest, BinkdCallingTheDaemonWithItsPasswordGetsALineAndDeliversItsFile) {
    AddPassword(Binkd, "secret");
    TBinkdNode binkd(dir_ / "binkd", "secret", binkpPort_);
    const std::string theirs = std::string(25000, 'q') + "end\n";
    std::ofstream(fs::path(dir_ / "frombinkd.txt"), std::ios::binary) << theirs;
    binkd.Flow({dir_ / "frombinkd.txt"});
    ASSERT_TRUE(RunDaemon());
    auto call = binkd.Call();
    ASSERT_TRUE(Arrives(Home("secin"), theirs)) << DaemonLogText() << binkd.Log();
    EXPECT_NE(DaemonLogText().find("CONNECT From 127.0.0.1"), std::string::npos);
    EXPECT_TRUE(call->WaitExit(std::chrono::seconds(30))) << DaemonLogText() << binkd.Log();
}

// Without a password on either side the call is a non-password session: its file goes into the
// insecure inbound.
TEST_F(DaemonBinkdTest, BinkdCallingTheDaemonWithoutAPasswordDeliversIntoTheInsecureInbound) {
    TBinkdNode binkd(dir_ / "binkd", "-", binkpPort_);
    const std::string theirs = std::string(15000, 'n') + "end\n";
    std::ofstream(fs::path(dir_ / "frombinkd.txt"), std::ios::binary) << theirs;
    binkd.Flow({dir_ / "frombinkd.txt"});
    ASSERT_TRUE(RunDaemon());
    auto call = binkd.Call();
    ASSERT_TRUE(Arrives(Home("in"), theirs)) << DaemonLogText() << binkd.Log();
    EXPECT_TRUE(DirectoryFiles(Home("secin")).empty());
    EXPECT_TRUE(call->WaitExit(std::chrono::seconds(30))) << DaemonLogText() << binkd.Log();
}

} // namespace
