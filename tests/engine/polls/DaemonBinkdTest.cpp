// A poll's whole life against binkd: the daemon calls the polled node, the BinkP session sends
// what the outbound holds for it, the poll ends as "OK" and the flow list is gone.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/records/NodeRecs.h"
#include "core/threads/Ticks.h"
#include "engine/log/LogContainer.h"
#include "engine/polls/Daemon.h"
#include "engine/polls/FidoPolls.h"
#include "lines/IpMessages.h"
#include "tests/engine/LineFixture.h"
#include "tests/engine/polls/PollsFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/WaitFor.h"
#include "tests/tools/BinkdNode.h"

namespace fs = std::filesystem;

namespace {

const TFidoAddress Binkd{2, 5020, 1, 0};

class DaemonBinkdTest : public LineTest {
protected:
    void SetUp() override {
        LineTest::SetUp();
        if (!BinkdInstalled()) GTEST_SKIP() << "binkd (package binkd) is not installed";
        UseStationFiles();
        {
            TCfgLock lock;
            TStationDataColl& data = *Cfg().IPData->Data;
            data.FreeAll();
            for (const char* s :
                 {"Kelvo Test", "2:5020/2", "Sysop Kelvo", "Loopback", "-Unpublished-", "BINKP"})
                data.Add(s);
            Cfg().IPData->Ports->SetFromArray({"", "", std::to_string(binkpPort_)});
            Cfg().IPData->MaxIn = 2;
            Cfg().IPData->MaxOut = 2;
        }
        StartTickThread();
        ticking_ = true;
        OpenPollsLog(Logs("polls.log"));
        CreateFidoPolls();
        OpenDaemonLog(Logs());
        window_ = std::make_unique<TIpMessageWindow>();
    }
    void TearDown() override {
        if (ticking_) {
            StopDaemon({});
            DropAllPolls();
            CloseDaemonLog();
            DoneFidoPolls();
            window_.reset();
            ClosePollsLog();
            StopTickThread();
        }
        LineTest::TearDown();
    }
    std::string PollsLogText() { return TestFileText(Logs("polls.log")); }
    // A file of this content comes into the directory within a minute.
    static bool Arrives(const std::string& dir, const std::string& content) {
        return WaitUntil(
            [&] {
                for (const auto& [name, bytes] : DirectoryFiles(dir))
                    if (bytes == content) return true;
                return false;
            },
            std::chrono::seconds(60));
    }

    bool ticking_ = false;
    uint16_t binkpPort_ = FreeTcpPort();
    std::unique_ptr<TIpMessageWindow> window_;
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
    ASSERT_TRUE(WaitUntil([&] { return PollsLogText().find("-Poll/OK  2:5020/1") != std::string::npos; },
                          std::chrono::seconds(60)))
        << PollsLogText() << TestFileText(Logs("ipdaemon.log")) << binkd.Log();
    EXPECT_NE(PollsLogText().find("+Poll/Manual  2:5020/1"), std::string::npos);
    EXPECT_NE(PollsLogText().find("2:5020/1 - session complete"), std::string::npos);
    bool sent = false;
    for (const auto& [name, content] : DirectoryFiles(binkd.Root + "/inb-ns")) sent = sent || content == ours;
    EXPECT_TRUE(sent) << binkd.Log();
    EXPECT_FALSE(fs::exists(flow)) << "the flow list is purged with the poll's end: " << TestFileText(flow);
    EXPECT_TRUE(fs::exists(dir_ / "tobinkd.txt"));
}

TEST_F(DaemonBinkdTest, BinkdCallingTheDaemonWithItsPasswordGetsALineAndDeliversItsFile) {
    {
        TCfgLock lock;
        Cfg().Passwords = std::make_unique<TPasswordColl>();
        auto rec = std::make_unique<TPasswordRec>();
        rec->List->AddAddr(Binkd);
        rec->Password = "secret";
        Cfg().Passwords->Add(std::move(rec));
    }
    TBinkdNode binkd(dir_ / "binkd", "secret", binkpPort_);
    const std::string theirs = std::string(25000, 'q') + "end\n";
    std::ofstream(fs::path(dir_ / "frombinkd.txt"), std::ios::binary) << theirs;
    binkd.Flow({dir_ / "frombinkd.txt"});
    ASSERT_TRUE(RunDaemon());
    auto call = binkd.Call();
    ASSERT_TRUE(Arrives(Home("secin"), theirs)) << TestFileText(Logs("ipdaemon.log")) << binkd.Log();
    EXPECT_NE(TestFileText(Logs("ipdaemon.log")).find("CONNECT From 127.0.0.1"), std::string::npos);
    EXPECT_TRUE(call->WaitExit(std::chrono::seconds(30)));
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
    ASSERT_TRUE(Arrives(Home("in"), theirs)) << TestFileText(Logs("ipdaemon.log")) << binkd.Log();
    EXPECT_TRUE(DirectoryFiles(Home("secin")).empty());
    EXPECT_TRUE(call->WaitExit(std::chrono::seconds(30)));
}

} // namespace
