// The line's answers to the BinkP session's questions, with binkd calling a TCP/IP line: the
// passwords per AKA, the busy AKAs and what the session lets through.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/io/Streams.h"
#include "lines/SockPort.h"
#include "tests/engine/EmsiLineFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/tools/BinkdNode.h"

namespace {

using enum TMailerState;

class TBusyAddrs : public TLineBusyFlags {
public:
    std::set<std::string> Busy;
    bool TryLockNode(const TFidoAddress& addr) override { return !Busy.contains(FidoAddrStr(addr)); }
};

class BinkdAnswersTest : public EmsiLineTest {
protected:
    void SetUp() override {
        if (!std::filesystem::exists("/usr/sbin/binkd"))
            GTEST_SKIP() << "binkd (package binkd) is not installed";
        EmsiLineTest::SetUp();
        UseStationFiles();
        InstallSessionParts();
        LineServices().BusyFlags = &busy_;
        StartTickThread();
    }
    void TearDown() override {
        if (IsSkipped()) return;
        StopTickThread();
        EmsiLineTest::TearDown();
    }

    // binkd as 2:5020/1 and 2:5020/11, with a file for us, calling us with its password for us.
    std::unique_ptr<ChildProcess> BinkdCalls(uint16_t ourPort, const std::string& password) {
        std::string root = Below("binkd", "");
        for (const char* sub : {"outb", "inb", "inb-ns", "log"})
            std::filesystem::create_directories(root + "/" + sub);
        outFile_ = root + "/for-kelvo.txt";
        std::ofstream(outFile_) << "from binkd\n";
        std::ofstream(root + "/outb/139c0002.flo") << outFile_ << "\n";
        std::ofstream cfg(root + "/binkd.cfg");
        cfg << "domain fidonet " << root << "/outb 2\naddress 2:5020/1@fidonet 2:5020/11@fidonet\n"
            << "sysname \"Node A\"\nlocation \"Loopback\"\nsysop \"Test A\"\nnodeinfo 115200,TCP,BINKP\n"
            << "log " << root << "/log/binkd.log\nloglevel 6\nconlog 0\n"
            << "inbound " << root << "/inb\ninbound-nonsecure " << root << "/inb-ns\n"
            << "pid-file " << root << "/binkd.pid\nnode 2:5020/2@fidonet 127.0.0.1:" << ourPort << " "
            << password << "\n";
        cfg.close();
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/sbin/binkd", "-p", "-q", "-P", "2:5020/2", root + "/binkd.cfg"});
    }
    std::string BinkdLog() { return TestFileText(Below("binkd", "log/binkd.log")); }

    // binkd's call answered by a TCP/IP line as the daemon hands it over: the line's BinkP
    // session with its own answers and file traffic; true when it ended within the bound.
    bool Answer(const std::string& binkdPassword) {
        TLoopbackListener listener;
        binkd_ = BinkdCalls(listener.Port(), binkdPassword);
        plat::UniqueFd fd = listener.Accept();
        if (!fd.valid()) return false;
        auto handOver = std::make_unique<TNewIpLineData>();
        handOver->TcpPort = listener.Port();
        handOver->ProtCore = ProtCoreBinkP;
        TMailerThread* line = MakeMailerThread(CreateSockPort(std::move(fd), ProtCoreBinkP, listener.Port()),
                                               0, std::move(handOver));
        auto ended = [line] {
            TMailerState state = line->NextState();
            return state == msSE_OK || state == msSE_SessionAborted || state == ms_NoValidAddr;
        };
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!ended() && std::chrono::steady_clock::now() < deadline) Step(*line);
        const bool done = ended();
        line->FlushLineLog();
        log_ = Log(*line);
        mainAddr_ = FidoAddrStr(line->Session().RemoteMainAddr);
        remoteAddrs_ = line->Session().RemoteAddrs ? line->Session().RemoteAddrs->AddrsToStr() : "";
        EndLine(line);
        (void)binkd_->WaitExit(std::chrono::seconds(20));
        for (const char* inbound : {"in", "secin"})
            for (const auto& [name, content] : DirectoryFiles(Home(inbound)))
                received_.push_back(std::string(inbound) + "/" + name);
        return done;
    }

    TBusyAddrs busy_;
    std::string outFile_;
    std::vector<std::string> received_;
    std::string log_, mainAddr_, remoteAddrs_;
    std::unique_ptr<ChildProcess> binkd_;
};

TEST_F(BinkdAnswersTest, CramMd5KeyIsTriedForEveryAkaInOrder) {
    // Only the second AKA has a password: its key answers the challenge and it becomes the main
    // address.
    AddPassword("2:5020/11", "secret");
    ASSERT_TRUE(Answer("secret")) << log_;
    EXPECT_TRUE(Holds(log_, "Password-protected session (auth=CRAM-MD5)")) << log_;
    EXPECT_EQ(mainAddr_, "2:5020/11");
    // Password-protected: into the secure inbound.
    EXPECT_EQ(received_, std::vector<std::string>{"secin/for-kelvo.txt"}) << log_ << BinkdLog();
    EXPECT_FALSE(Holds(log_, "secret"));
    EXPECT_TRUE(Holds(BinkdLog(), "CRAM-MD5")) << BinkdLog();
}

TEST_F(BinkdAnswersTest, ABusySecondAkaIsRemoved) {
    AddPassword("2:5020/1", "secret");
    busy_.Busy = {"2:5020/11"};
    ASSERT_TRUE(Answer("secret")) << log_;
    EXPECT_TRUE(Holds(log_, "Address 2:5020/11 is busy - removed from AKA list")) << log_;
    EXPECT_EQ(remoteAddrs_, "2:5020/1");
    EXPECT_EQ(received_.size(), 1u) << log_;
}

TEST_F(BinkdAnswersTest, AWrongPasswordIsRefusedAndNothingMoves) {
    AddPassword("2:5020/1", "secret");
    (void)Answer("wrong");
    EXPECT_TRUE(Holds(log_, "Remote presented an invalid password (auth=CRAM-MD5) for 2:5020/1")) << log_;
    EXPECT_TRUE(received_.empty());
    EXPECT_TRUE(std::filesystem::exists(outFile_));
    EXPECT_FALSE(Holds(log_, "wrong"));
    EXPECT_FALSE(Holds(log_, "secret"));
}

// Without a password on either side binkd still answers our challenge, with the empty key: a
// non-password session whose file goes into the insecure inbound.
TEST_F(BinkdAnswersTest, NoPasswordOnEitherSideIsANonPasswordSession) {
    ASSERT_TRUE(Answer("-")) << log_;
    EXPECT_TRUE(Holds(log_, "Non-password session")) << log_ << BinkdLog();
    EXPECT_EQ(received_, std::vector<std::string>{"in/for-kelvo.txt"}) << log_ << BinkdLog();
}

} // namespace
