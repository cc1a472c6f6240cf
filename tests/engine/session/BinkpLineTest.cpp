// A BinkP session of a TCP/IP line against binkd: the line starts in msStartBinkP as the daemon
// hands an outgoing connection over, and files go both ways.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "core/threads/Ticks.h"
#include "engine/session/BinaryLog.h"
#include "lines/SockPort.h"
#include "tests/engine/LineFixture.h"
#include "tests/engine/session/StandInPoll.h"
#include "tests/support/ChildProcess.h"
#include "tests/tools/BinkdNode.h"

namespace fs = std::filesystem;
using enum TMailerState;

namespace {

class CallingBinkd : public TLinePolls {
public:
    std::string PollAddress(const TFidoPoll&) override { return "2:5020/1"; }
};

} // namespace

class BinkpLineTest : public LineTest {
protected:
    void SetUp() override {
        LineTest::SetUp();
        if (!BinkdInstalled()) GTEST_SKIP() << "binkd (package binkd) is not installed";
        StartTickThread();
        ticking_ = true;
        UseStationFiles();
        InstallSessionParts();
        TCfgLock lock;
        TStationDataColl& data = *Cfg().IPData->Data;
        data.FreeAll();
        for (const char* s : {"Kelvo Test", "2:5020/2", "Sysop Kelvo", "Loopback", "-Unpublished-", "BINKP"})
            data.Add(s);
    }
    void TearDown() override {
        LineTest::TearDown();
        if (ticking_) StopTickThread();
    }
    bool ticking_ = false;
};

TEST_F(BinkpLineTest, CallingLineRunsBinkpBothWaysAgainstBinkd) {
    TBinkdNode binkd(dir_ / "binkd", "-");
    const std::string ours = std::string(40000, 'b') + "end\n";
    const std::string theirs = std::string(20000, 'd') + "end\n";
    std::ofstream(fs::path(dir_ / "tobinkd.txt"), std::ios::binary) << ours;
    // Our outbound holds it for binkd (2:5020/1) in a flow list.
    std::ofstream(fs::path(Home("outb/139c0001.flo")), std::ios::binary) << (dir_ / "tobinkd.txt") << "\r\n";
    // binkd sends it and deletes it.
    std::ofstream(fs::path(dir_ / "frombinkd.txt"), std::ios::binary) << theirs;
    binkd.Flow({dir_ / "frombinkd.txt"});
    static CallingBinkd polls;
    LineServices().Polls = &polls;
    auto server = binkd.Serve();
    plat::UniqueFd socket = ConnectWhenListening(binkd.Port);
    ASSERT_TRUE(socket.valid()) << binkd.Log();
    auto handOver = std::make_unique<TNewIpLineData>();
    handOver->TcpPort = binkd.Port;
    handOver->ProtCore = ProtCoreBinkP;
    handOver->Poll = StandInPoll();
    TMailerThread* line = MakeMailerThread(CreateSockPort(std::move(socket), ProtCoreBinkP, binkd.Port), 0,
                                           std::move(handOver));
    EXPECT_EQ(line->NextState(), msStartBinkP);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (line->NextState() != msSE_OK && line->NextState() != msSE_SessionAborted &&
           std::chrono::steady_clock::now() < deadline)
        Step(*line);
    line->FlushLineLog();
    std::string log = TestFileText(Logs("IP_1.LOG"));
    EXPECT_EQ(line->NextState(), msSE_OK) << log << binkd.Log();
    EXPECT_NE(log.find("Establishing BinkP transfer protocol"), std::string::npos) << log;
    EXPECT_TRUE(TestFileText(Home("in/frombinkd.txt")) == theirs) << log;
    // The session went well: its end is done with the flow list, the file it named stays.
    EXPECT_TRUE(StepUntil(*line, msSE_OKc));
    EXPECT_FALSE(fs::exists(Home("outb/139c0001.flo"))) << log;
    EXPECT_TRUE(fs::exists(dir_ / "tobinkd.txt"));
    // Without a password binkd files it as insecure.
    bool sent = false;
    for (const auto& [name, content] : DirectoryFiles(binkd.Root + "/inb-ns")) sent = sent || content == ours;
    EXPECT_TRUE(sent) << binkd.Log();
    std::string record = TestFileText(BinaryLogPath());
    ASSERT_EQ(record.size(), BinaryLogRecordSize);
    EXPECT_EQ(static_cast<uint8_t>(record[4]), 1);
    EXPECT_EQ(static_cast<uint8_t>(record[26]), BinLogCalled | BinLogCompleted);
}
