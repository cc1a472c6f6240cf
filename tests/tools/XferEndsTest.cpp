// How a receiving harness puts an unfinished file away, whatever ends it: a give-up by --timeout,
// a termination signal, kill -9. With --partial the data is where the next run resumes from;
// without it nothing is left in the receive directory (but after kill -9, which no program can
// tidy up after).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

namespace {

namespace fs = std::filesystem;

// Large enough that the sender is stopped well inside it on any machine.
constexpr size_t BigFileSize = size_t(48) << 20;
// 1048576 bytes, about a 48th of the file. The sender still has far more to send than socket
// buffers hold, so it cannot finish before the stop takes effect.
constexpr uintmax_t StopAfterBytes = uintmax_t(1) << 20;

// The first term repeats after 256 bytes; the second moves it on by one at each 4093, so data
// resumed at a wrong offset does not match by chance. Byte 4093 is (28651 + 1) & 0xFF = 236, where
// the first term alone would give 235.
std::string XferPattern(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 4093) & 0xFF);
    return data;
}

// Adds up the files directly in dir, without going into subdirectories. It does not ask for a
// name, so a temporary file counts as well.
uintmax_t BytesIn(const fs::path& dir) {
    uintmax_t total = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) total += entry.file_size();
    return total;
}

// Counts entries of whatever kind or name, so a forgotten temporary file shows up. The
// default-constructed iterator marks the end.
size_t Entries(const fs::path& dir) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}));
}

// Holds a sender and a receiver that a test drives in order: Start, StopSenderMidFile, some end
// for the receiver, then EndSender. The sender is stopped and not closed, so the receiver meets
// silence on an open line.
class XferEndsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sub : {"out", "in", "partial"}) fs::create_directory(dir_ / sub);
        // Kept in memory for the whole test, as the received and partial files are compared with
        // it.
        data_ = XferPattern(BigFileSize);
        std::ofstream(dir_ / "out/big.bin", std::ios::binary)
            .write(data_.data(), static_cast<std::streamsize>(data_.size()));
    }

    // A BinkP caller sending big.bin and a receiving answerer, on the two ends of a socket pair.
    void Start(const std::vector<std::string>& receiverExtra) {
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        // Both owners close at the end of this method, which leaves each end open in its child
        // alone.
        plat::UniqueFd senderEnd(pair[0]), receiverEnd(pair[1]);
        std::vector<std::string> receiver = {
            KELVO_XFER_PROGRAM, "binkp",  "--stdio",   "--answerer", "--addr",
            "2:5020/2",         "--recv", dir_ / "in", "--log",      dir_ / "recv.log"};
        receiver.insert(receiver.end(), receiverExtra.begin(), receiverExtra.end());
        ChildOptions options;
        options.StdioFd = receiverEnd.get();
        receiver_ = std::make_unique<ChildProcess>(receiver, std::map<std::string, std::string>{}, options);
        // The same options object serves both children, so the descriptor must be replaced before
        // the second start.
        options.StdioFd = senderEnd.get();
        sender_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{KELVO_XFER_PROGRAM, "binkp", "--stdio", "--caller", "--addr", "2:5020/1",
                                     "--send", dir_ / "out/big.bin", "--log", dir_ / "send.log"},
            std::map<std::string, std::string>{}, options);
    }

    // Stops the sender once the receiver holds some of the file: the line goes quiet.
    void StopSenderMidFile() {
        // The data may be in either directory, depending on --partial, so the sizes are added.
        // What counts is what has reached the file system, since the later checks measure the same
        // files.
        ASSERT_TRUE(
            WaitUntil([&] { return BytesIn(dir_ / "in") + BytesIn(dir_ / "partial") >= StopAfterBytes; },
                      std::chrono::seconds(60)))
            << Log();
        // SIGSTOP cannot be caught, and a stopped process keeps its socket open. Ending the sender
        // here would close the line and test a different kind of end.
        sender_->Signal(SIGSTOP);
    }

    // Does nothing when no sender is left, so a test may call it and TearDown may call it again.
    void EndSender() {
        if (!sender_) return;
        // The kill comes before SIGCONT: in the other order the sender could wake up and send more
        // of the file.
        sender_->Signal(SIGKILL);
        sender_->Signal(SIGCONT);
        sender_->WaitExit(std::chrono::seconds(10));
        sender_.reset();
    }

    // Needed after a failed ASSERT, which leaves the test early: a stopped sender would not end by
    // itself.
    void TearDown() override { EndSender(); }

    std::string Log() const { return TestFileText(dir_ / "recv.log"); }

    TempDir dir_;
    std::string data_;
    std::unique_ptr<ChildProcess> sender_;
    std::unique_ptr<ChildProcess> receiver_;
};

enum class TEnd { Timeout, Terminate, Interrupt };

TEST_F(XferEndsTest, AnOrderlyEndKeepsThePartialFileOrRemovesTheTemporaryOne) {
    struct TCase {
        const char* Name;
        TEnd End;
        bool Partial;
    };
    for (const TCase c :
         {TCase{"give-up", TEnd::Timeout, false}, TCase{"give-up, partial", TEnd::Timeout, true},
          TCase{"SIGTERM", TEnd::Terminate, false}, TCase{"SIGTERM, partial", TEnd::Terminate, true},
          TCase{"SIGINT, partial", TEnd::Interrupt, true}}) {
        SCOPED_TRACE(c.Name);
        // Starts each case with empty directories. A partial file left by an earlier case would be
        // resumed, and would also satisfy the checks below.
        for (const char* sub : {"in", "partial"}) {
            fs::remove_all(dir_ / sub);
            fs::create_directory(dir_ / sub);
        }
        std::vector<std::string> extra;
        if (c.Partial) extra.insert(extra.end(), {"--partial", dir_ / "partial"});
        // Two seconds of silence are enough for the give-up. The signal cases leave the option
        // out, so that the signal is what ends the receiver.
        if (c.End == TEnd::Timeout) extra.insert(extra.end(), {"--timeout", "2"});
        Start(extra);
        StopSenderMidFile();
        if (c.End != TEnd::Timeout) {
            const int sig = c.End == TEnd::Terminate ? SIGTERM : SIGINT;
            // Without a handler the default action would end the process before it could put the
            // file away, so the handler is required before the signal is sent.
            ASSERT_TRUE(receiver_->CatchesSignal(sig));
            receiver_->Signal(sig);
        }
        EXPECT_EQ(receiver_->WaitExit(std::chrono::seconds(30)), 1) << Log();
        // The sender goes after the receiver has exited; earlier, the closed line could end the
        // session in place of the timeout or signal under test.
        EndSender();
        // Holds in both modes: with --partial the data lies elsewhere, and without it the
        // temporary file must be gone.
        EXPECT_EQ(Entries(dir_ / "in"), 0u) << Log();
        if (c.Partial) {
            ASSERT_TRUE(fs::exists(dir_ / "partial/big.bin")) << Log();
            const std::string kept = TestFileText(dir_ / "partial/big.bin");
            // StopSenderMidFile saw at least this much on disk, so an orderly end must not make
            // the file shorter.
            EXPECT_GE(kept.size(), StopAfterBytes);
            // The length of the copy varies from run to run, so it is compared with a start of the
            // original of equal length.
            EXPECT_TRUE(kept == data_.substr(0, kept.size())) << "the partial copy is not the file's start";
            EXPECT_NE(Log().find("Unfinished big.bin kept in the partial directory"), std::string::npos)
                << Log();
        }
    }
}

TEST_F(XferEndsTest, AReceiverKilledHardLeavesItsDataWhereTheNextRunResumes) {
    Start({"--partial", dir_ / "partial"});
    StopSenderMidFile();
    receiver_->Signal(SIGKILL);
    // The size is read after the process has gone, when nothing can write to the file any more.
    receiver_->WaitExit(std::chrono::seconds(10));
    EndSender();
    ASSERT_TRUE(fs::exists(dir_ / "partial/big.bin"));
    const uintmax_t kept = fs::file_size(dir_ / "partial/big.bin");
    EXPECT_GE(kept, StopAfterBytes);

    // The log is searched for the resume line below, so it should hold the second run alone.
    fs::remove(dir_ / "recv.log");
    Start({"--partial", dir_ / "partial"});
    EXPECT_EQ(receiver_->WaitExit(std::chrono::seconds(90)), 0) << Log();
    EXPECT_EQ(sender_->WaitExit(std::chrono::seconds(30)), 0) << TestFileText(dir_ / "send.log");
    std::smatch m;
    // The match points into this string, so the log is kept in a variable and not passed as a
    // temporary.
    const std::string log = Log();
    ASSERT_TRUE(
        std::regex_search(log, m, std::regex("Resuming big.bin \\([0-9]+ bytes\\) from offset ([0-9]+)")))
        << log;
    // The offset must equal the size left on disk exactly: a smaller one would repeat data and a
    // larger one would leave a gap.
    EXPECT_EQ(std::stoull(m[1]), kept);
    EXPECT_TRUE(TestFileText(dir_ / "in/big.bin") == data_) << "the resumed file differs";
    // Once the file is complete, a leftover copy could be taken for an unfinished transfer by a
    // later run.
    EXPECT_FALSE(fs::exists(dir_ / "partial/big.bin"));
}

// A caller that hangs up as soon as it is accepted: the session sees the line down at once
// instead of waiting out its protocol timer.
TEST(XferListenTest, ACallClosedAtOnceIsALossOfCarrier) {
    TempDir dir;
    fs::create_directory(dir / "in");
    const uint16_t port = FreeTcpPort();
    ChildProcess answerer({KELVO_XFER_PROGRAM, "binkp", "--listen", "127.0.0.1:" + std::to_string(port),
                           "--addr", "2:5020/2", "--recv", dir / "in", "--log", dir / "xfer.log"});
    // Declared outside the condition, so the connection that succeeds stays open until it is
    // closed on purpose. Attempts made before the answerer listens give an invalid descriptor and
    // are repeated.
    plat::UniqueFd caller;
    ASSERT_TRUE(
        WaitUntil([&] { return (caller = ConnectLoopback(port)).valid(); }, std::chrono::seconds(20)));
    caller.reset();
    // Exit code 1 is the one the failed sessions above end with too, as opposed to a crash or the
    // wait running out.
    EXPECT_EQ(answerer.WaitExit(std::chrono::seconds(60)), 1) << TestFileText(dir / "xfer.log");
}

} // namespace
