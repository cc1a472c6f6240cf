#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"
#include "tests/support/ports/PtyPair.h"

namespace {

namespace fs = std::filesystem;

// Every byte value, in an order that differs per seed, so that a shifted or repeated block shows.
std::string AllByteValues(size_t size, uint32_t seed) {
    std::string s;
    s.reserve(size);
    uint32_t x = seed;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        s.push_back(static_cast<char>(i % 512 < 256 ? i % 256 : (x >> 16) & 0xFF));
    }
    return s;
}

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

// The line between the two programs: a socat pty pair, or the relay playing a poor line. Our
// side always goes through the serial port (--tty); lrzsz gets the other end as its stdio.
class TLine {
public:
    static std::unique_ptr<TLine> Socat(const TempDir& dir) {
        auto line = std::unique_ptr<TLine>(new TLine);
        line->socat_ = TSocatPtyPair::Start(dir.Path().string());
        if (!line->socat_) return nullptr;
        line->ours_ = line->socat_->PathA();
        line->theirs_ = line->socat_->PathB();
        return line;
    }

    // rules: relay options; direction a2b runs from our side to theirs.
    static std::unique_ptr<TLine> Relay(const TempDir& dir, std::vector<std::string> rules) {
        auto line = std::unique_ptr<TLine>(new TLine);
        line->ours_ = dir / "relay-a";
        line->theirs_ = dir / "relay-b";
        std::vector<std::string> argv = {KELVO_RELAY_PROGRAM};
        argv.insert(argv.end(), rules.begin(), rules.end());
        argv.push_back("pty:" + line->ours_);
        argv.push_back("pty:" + line->theirs_);
        line->relay_ = std::make_unique<ChildProcess>(argv);
        if (!WaitUntil([&] { return fs::exists(line->ours_) && fs::exists(line->theirs_); })) return nullptr;
        return line;
    }

    ~TLine() {
        if (relay_) {
            relay_->Signal(SIGTERM);
            relay_->WaitExit(std::chrono::seconds(10));
        }
    }

    const std::string& Ours() const { return ours_; }
    const std::string& TheirsPath() const { return theirs_; }
    // The far end opened for a peer program's standard input and output.
    plat::UniqueFd OpenTheirs() const {
        return plat::UniqueFd(::open(theirs_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    }

private:
    TLine() = default;
    std::unique_ptr<TSocatPtyPair> socat_;
    std::unique_ptr<ChildProcess> relay_;
    std::string ours_;
    std::string theirs_;
};

bool HaveLrzsz() {
    return HaveProgram("socat") && HaveProgram("sz") && HaveProgram("rz");
}

class ZmodemXferTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveLrzsz()) GTEST_SKIP() << "socat or lrzsz is not installed (Debian packages socat, lrzsz)";
        fs::create_directory(dir_ / "out");
        fs::create_directory(dir_ / "in");
        fs::create_directory(dir_ / "partial");
    }

    std::vector<std::string> Ours(const std::string& protocol, const std::string& tty) const {
        return {KELVO_XFER_PROGRAM, protocol, "--tty", tty, "--speed", "115200", "--log", dir_ / "xfer.log"};
    }

    // Runs our harness and an lrzsz program on the two ends of the line; the harness's exit code.
    int Run(TLine& line, std::vector<std::string> ours, const std::vector<std::string>& peerArgs,
            const std::string& peerDir, std::optional<int>* peerExit = nullptr,
            std::chrono::seconds bound = std::chrono::seconds(90)) {
        ChildProcess xfer(ours);
        plat::UniqueFd far = line.OpenTheirs();
        EXPECT_TRUE(far);
        std::vector<std::string> argv = {ProgramPath(peerArgs[0])};
        argv.insert(argv.end(), peerArgs.begin() + 1, peerArgs.end());
        ChildProcess peer(argv, {}, ChildOptions{far.get(), peerDir});
        far.reset();
        int exit = xfer.WaitExit(bound).value_or(-1);
        // rz often waits on a pty for the final "OO" that arrived already.
        std::optional<int> peerCode = peer.WaitExit(std::chrono::seconds(3));
        if (!peerCode) {
            peer.Signal(SIGTERM);
            peer.WaitExit(std::chrono::seconds(10));
        }
        if (peerExit) *peerExit = peerCode;
        return exit;
    }

    std::string Log() const { return TestFileText(dir_ / "xfer.log"); }

    // The three files of every byte value, an empty one and one with a blank in its name.
    std::vector<std::pair<std::string, std::string>> MakeBatch() {
        std::vector<std::pair<std::string, std::string>> files = {
            {"bytes1.bin", AllByteValues(256, 1)},      {"bytes2.bin", AllByteValues(70001, 2)},
            {"bytes3.bin", AllByteValues(20480, 3)},    {"empty.bin", ""},
            {"with blank.txt", AllByteValues(3000, 4)},
        };
        for (const auto& [name, data] : files) WriteFile(dir_ / ("out/" + name), data);
        return files;
    }

    void ExpectReceived(const std::vector<std::pair<std::string, std::string>>& files,
                        const std::string& where) {
        for (const auto& [name, data] : files) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(fs::exists(dir_ / (where + "/" + name))) << Log();
            EXPECT_TRUE(TestFileText(dir_ / (where + "/" + name)) == data) << "contents differ";
        }
    }

    TempDir dir_;
};

TEST_F(ZmodemXferTest, OursSendsABatchToRz) {
    // rz -e asks for every control byte escaped.
    for (auto [protocol, flag] : {std::pair{"zedzip", "-b"}, {"zedzap", "-e"}}) {
        SCOPED_TRACE(protocol);
        fs::remove_all(dir_ / "in");
        fs::create_directory(dir_ / "in");
        auto files = MakeBatch();
        auto line = TLine::Socat(dir_);
        ASSERT_TRUE(line);
        auto ours = Ours(protocol, line->Ours());
        ours.insert(ours.end(), {"--send", dir_ / "out"});
        EXPECT_EQ(Run(*line, ours, {"rz", "-b", flag, "-y", "-q"}, dir_ / "in"), 0) << Log();
        ExpectReceived(files, "in");
        EXPECT_NE(Log().find("Sent empty.bin, 0 bytes"), std::string::npos) << Log();
    }
}

TEST_F(ZmodemXferTest, SzSendsABatchToOurs) {
    struct TCase {
        const char* Protocol;
        const char* Blocks;
    };
    // sz -e escapes every control byte and says so in a ZSINIT.
    for (const TCase c :
         {TCase{"zedzip", "-b"}, TCase{"zedzap", "-8"}, TCase{"dirzap", "-8"}, TCase{"zedzip", "-e"}}) {
        SCOPED_TRACE(c.Protocol);
        fs::remove_all(dir_ / "in");
        fs::create_directory(dir_ / "in");
        auto files = MakeBatch();
        auto line = TLine::Socat(dir_);
        ASSERT_TRUE(line);
        auto ours = Ours(c.Protocol, line->Ours());
        ours.insert(ours.end(), {"--recv", dir_ / "in"});
        std::vector<std::string> sz = {"sz", "-b", c.Blocks, "-q"};
        for (const auto& f : files) sz.push_back(dir_ / ("out/" + f.first));
        std::optional<int> szExit;
        EXPECT_EQ(Run(*line, ours, sz, dir_.Path().string(), &szExit), 0) << Log();
        EXPECT_EQ(szExit, 0);
        ExpectReceived(files, "in");
    }
}

TEST_F(ZmodemXferTest, OurSenderResumesWhereRzHoldsATruncatedCopy) {
    std::string data = AllByteValues(50000, 7);
    WriteFile(dir_ / "out/resume.bin", data);
    WriteFile(dir_ / "in/resume.bin", data.substr(0, 12345));
    // rz resumes only a copy that is not newer than the offer.
    fs::last_write_time(dir_ / "in/resume.bin", fs::last_write_time(dir_ / "out/resume.bin"));
    auto line = TLine::Socat(dir_);
    ASSERT_TRUE(line);
    auto ours = Ours("zedzap", line->Ours());
    ours.insert(ours.end(), {"--send", dir_ / "out/resume.bin"});
    EXPECT_EQ(Run(*line, ours, {"rz", "-b", "-r", "-y", "-q"}, dir_ / "in"), 0) << Log();
    EXPECT_TRUE(TestFileText(dir_ / "in/resume.bin") == data);
    // rz asks for the start of the block its copy ends in.
    std::smatch m;
    std::string log = Log();
    ASSERT_TRUE(std::regex_search(log, m, std::regex("Sent resume.bin, 50000 bytes from offset ([0-9]+)")))
        << log;
    int offset = std::stoi(m[1]);
    EXPECT_GT(offset, 0);
    EXPECT_LE(offset, 12345);
}

TEST_F(ZmodemXferTest, OurReceiverMakesSzResumeAPartialFile) {
    std::string data = AllByteValues(60000, 8);
    WriteFile(dir_ / "out/resume.bin", data);
    WriteFile(dir_ / "partial/resume.bin", data.substr(0, 23456));
    auto line = TLine::Socat(dir_);
    ASSERT_TRUE(line);
    auto ours = Ours("zedzap", line->Ours());
    ours.insert(ours.end(), {"--recv", dir_ / "in", "--partial", dir_ / "partial"});
    EXPECT_EQ(Run(*line, ours, {"sz", "-b", "-q", dir_ / "out/resume.bin"}, dir_.Path().string()), 0)
        << Log();
    EXPECT_TRUE(TestFileText(dir_ / "in/resume.bin") == data);
    EXPECT_NE(Log().find("Resuming resume.bin (60000 bytes) from offset 23456"), std::string::npos) << Log();
    EXPECT_FALSE(fs::exists(dir_ / "partial/resume.bin"));
}

TEST_F(ZmodemXferTest, TransfersSurviveFlippedAndDroppedBytes) {
    std::string data = AllByteValues(120000, 9);
    WriteFile(dir_ / "out/noisy.bin", data);
    const std::vector<std::string> noise = {"--flip-every", "20000", "--drop", "50000:300"};
    {
        SCOPED_TRACE("ours to rz");
        auto line = TLine::Relay(dir_, noise);
        ASSERT_TRUE(line);
        auto ours = Ours("zedzap", line->Ours());
        ours.insert(ours.end(), {"--send", dir_ / "out/noisy.bin"});
        EXPECT_EQ(Run(*line, ours, {"rz", "-b", "-y", "-q"}, dir_ / "in"), 0) << Log();
        EXPECT_TRUE(TestFileText(dir_ / "in/noisy.bin") == data);
        EXPECT_NE(Log().find("Resending from offset"), std::string::npos) << Log();
    }
    fs::remove(dir_ / "xfer.log");
    fs::remove_all(dir_ / "in");
    fs::create_directory(dir_ / "in");
    {
        SCOPED_TRACE("sz to ours");
        auto line = TLine::Relay(dir_, noise);
        ASSERT_TRUE(line);
        auto ours = Ours("zedzap", line->Ours());
        ours.insert(ours.end(), {"--recv", dir_ / "in"});
        EXPECT_EQ(Run(*line, ours, {"sz", "-b", "-8", "-q", dir_ / "out/noisy.bin"}, dir_.Path().string()), 0)
            << Log();
        EXPECT_TRUE(TestFileText(dir_ / "in/noisy.bin") == data);
        EXPECT_NE(Log().find("Block CRC error"), std::string::npos) << Log();
    }
}

// One byte spoilt near the end of the file makes rz ask for it again, and that ZRPOS is lost on the
// way back. rz repeats it only after ten seconds without a ZEOF at the wrong place: resending ZEOF
// every five seconds kept it waiting until we gave up, backing off lets its repeat through. (The
// drop is aimed at rz's fourth header: two ZRINIT and the ZRPOS that starts the file come first.)
TEST_F(ZmodemXferTest, OurSenderRecoversWhenRzsZrposIsLost) {
    std::string data = AllByteValues(120000, 12);
    WriteFile(dir_ / "out/late.bin", data);
    auto line = TLine::Relay(dir_, {"--a2b-flip-every", "115000", "--b2a-drop", "63:21"});
    ASSERT_TRUE(line);
    auto ours = Ours("zedzap", line->Ours());
    ours.insert(ours.end(), {"--send", dir_ / "out/late.bin"});
    EXPECT_EQ(Run(*line, ours, {"rz", "-b", "-y", "-q"}, dir_ / "in"), 0) << Log();
    EXPECT_TRUE(TestFileText(dir_ / "in/late.bin") == data);
    EXPECT_NE(Log().find("Resending from offset"), std::string::npos) << Log();
}

// A bit in a thousand bytes spoilt at random both ways: data, headers and ZEOF are hit again and
// again, and the send still completes. (rz got the whole file, our ZEOF was spoilt and rz asked for
// the end of the file: that was once taken for a refusal.) The seeds fix the noise, not the run:
// where it falls still depends on timing.
TEST_F(ZmodemXferTest, OurSenderGetsAFileToRzThroughRandomNoise) {
    std::string data = AllByteValues(150000, 13);
    WriteFile(dir_ / "out/noise.bin", data);
    // One seed keeps the test within its time on a loaded machine; the relay repeats its noise.
    for (const char* seed : {"11"}) {
        SCOPED_TRACE(std::string("seed ") + seed);
        fs::remove(dir_ / "xfer.log");
        fs::remove_all(dir_ / "in");
        fs::create_directory(dir_ / "in");
        auto line = TLine::Relay(dir_, {"--noise", "1e-3", "--seed", seed});
        ASSERT_TRUE(line);
        auto ours = Ours("zedzap", line->Ours());
        ours.insert(ours.end(), {"--send", dir_ / "out/noise.bin"});
        EXPECT_EQ(Run(*line, ours, {"rz", "-b", "-y", "-q"}, dir_ / "in", nullptr, std::chrono::seconds(300)),
                  0)
            << Log();
        EXPECT_TRUE(TestFileText(dir_ / "in/noise.bin") == data);
        EXPECT_NE(Log().find("Sent noise.bin, 150000 bytes"), std::string::npos) << Log();
    }
}

// rz drops raw XON and XOFF in data, so DirZap can only be sent to another instance of ours.
TEST_F(ZmodemXferTest, DirZapRunsBetweenTwoInstances) {
    std::string flow(5000, '\x11');
    for (size_t i = 0; i < flow.size(); i += 3) flow[i] = '\x13';
    auto files = MakeBatch();
    files.push_back({"flow.bin", flow});
    WriteFile(dir_ / "out/flow.bin", flow);
    auto line = TLine::Socat(dir_);
    ASSERT_TRUE(line);
    auto sender = Ours("dirzap", line->Ours());
    sender.insert(sender.end(), {"--send", dir_ / "out"});
    std::vector<std::string> receiver = {
        KELVO_XFER_PROGRAM, "dirzap",    "--tty", line->TheirsPath(), "--speed", "115200",
        "--recv",           dir_ / "in", "--log", dir_ / "recv.log"};
    ChildProcess rx(receiver);
    ChildProcess tx(sender);
    EXPECT_EQ(tx.WaitExit(std::chrono::seconds(60)), 0) << Log();
    EXPECT_EQ(rx.WaitExit(std::chrono::seconds(30)), 0) << TestFileText(dir_ / "recv.log");
    ExpectReceived(files, "in");
}

TEST(ZmodemTcpTest, ZedZapRunsOverListenAndConnect) {
    TempDir dir;
    fs::create_directory(dir / "in");
    std::string data = AllByteValues(100000, 11);
    WriteFile(dir / "file.bin", data);
    const std::string address = "127.0.0.1:" + std::to_string(FreeTcpPort());
    ChildProcess receiver(
        {KELVO_XFER_PROGRAM, "zedzap", "--listen", address, "--recv", dir / "in", "--log", dir / "recv.log"});
    // The listener may not be up yet: a refused call ends the sender at once, so call again.
    std::optional<int> sent;
    for (int attempt = 0; attempt < 50 && sent != 0 && receiver.Running(); ++attempt) {
        ChildProcess sender({KELVO_XFER_PROGRAM, "zedzap", "--connect", address, "--send", dir / "file.bin",
                             "--log", dir / "send.log"});
        sent = sender.WaitExit(std::chrono::seconds(60));
    }
    EXPECT_EQ(sent, 0) << TestFileText(dir / "send.log");
    EXPECT_EQ(receiver.WaitExit(std::chrono::seconds(30)), 0) << TestFileText(dir / "recv.log");
    EXPECT_TRUE(TestFileText(dir / "in/file.bin") == data);
}

} // namespace
