/*
 * Runs two copies of our program as BinkP caller and answerer, and checks what a link key does to
 * the bytes between them. RunPair starts both on socket pairs, with a TWireTap copying between the
 * pairs and recording each direction. The fixture gives each side one short file to send and its
 * own log. The tests then look for words in the recorded bytes and the logs: present where they
 * belong in clear, absent where they would give something away. The last test needs no session and
 * checks the exit code for bad options.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/ports/WireTap.h"
#include "tests/tools/BinkpPairArgs.h"

namespace {

namespace fs = std::filesystem;

// Two kelvo-xfer binkp on socket pairs, a tap between them that sees the wire.
struct TTwoInstances {
    // Stays -1 for a process that gave no exit code in time, which fails the checks for 0.
    int CallerExit = -1;
    int AnswererExit = -1;
    std::string CallerWire;
    std::string AnswererWire;
};

TTwoInstances RunPair(const std::vector<std::string>& caller, const std::vector<std::string>& answerer) {
    int a[2], b[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, a), 0);
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, b), 0);
    // The ends for the children are closed here after the start, so that a child's exit is seen as
    // the end of its line. The other two ends pass to the tap, which owns them.
    plat::UniqueFd callerEnd(a[1]), answererEnd(b[1]);
    auto start = [](std::vector<std::string> args, int fd) {
        args.insert(args.begin(), {KELVO_XFER_PROGRAM, "binkp", "--stdio"});
        ChildOptions options;
        options.StdioFd = fd;
        return std::make_unique<ChildProcess>(args, std::map<std::string, std::string>{}, options);
    };
    auto callerProcess = start(caller, callerEnd.get());
    auto answererProcess = start(answerer, answererEnd.get());
    callerEnd.reset();
    answererEnd.reset();
    TTwoInstances run;
    // The children may already be writing when the tap is made; the socket buffers keep that data
    // until it is read. The caller is side A, so AtoB is what the caller sent.
    TWireTap tap{plat::UniqueFd(a[0]), plat::UniqueFd(b[0])};
    run.CallerExit = callerProcess->WaitExit(std::chrono::seconds(60)).value_or(-1);
    run.AnswererExit = answererProcess->WaitExit(std::chrono::seconds(60)).value_or(-1);
    // Exit codes alone do not mean that the tap has read everything, so its end is awaited before
    // the recordings are taken.
    tap.WaitEnd(10);
    run.CallerWire = tap.AtoB();
    run.AnswererWire = tap.BtoA();
    return run;
}

class XferBinkpTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sub : {"a/in", "a/out", "b/in", "b/out"}) fs::create_directories(dir / sub);
        // The text contains SYS on purpose: a search for that word then covers the file's contents
        // as well as the protocol's own messages.
        std::ofstream(dir / "a/out/from-a.txt") << "the caller's file, with SYS inside";
        std::ofstream(dir / "b/out/from-b.txt") << "the answerer's file";
    }

    std::vector<std::string> Side(const std::string& name, bool caller, const std::string& key) {
        return BinkpPairSideArgs(dir.Path(), name, caller, key, "20");
    }

    TempDir dir;
};

TEST_F(XferBinkpTest, TwoInstancesWithOneLinkKeyRunEncrypted) {
    // One key in two letter cases, which both sides must treat as equal.
    TTwoInstances run = RunPair(Side("a", true, "0123456789ABCDEF"), Side("b", false, "0123456789abcdef"));
    EXPECT_EQ(run.CallerExit, 0) << TestFileText(dir / "a.log");
    EXPECT_EQ(run.AnswererExit, 0) << TestFileText(dir / "b.log");
    EXPECT_EQ(TestFileText(dir / "b/in/from-a.txt"), "the caller's file, with SYS inside");
    EXPECT_EQ(TestFileText(dir / "a/in/from-b.txt"), "the answerer's file");
    // Before the switch only the challenge, the addresses and the check word go in clear.
    EXPECT_EQ(run.CallerWire.find("SYS"), std::string::npos);
    EXPECT_EQ(run.AnswererWire.find("SYS"), std::string::npos);
    // File names have to be hidden too, not just the contents.
    EXPECT_EQ(run.CallerWire.find("from-a"), std::string::npos);
    EXPECT_NE(run.CallerWire.find("ENC DES/CBC"), std::string::npos);
    EXPECT_NE(run.AnswererWire.find("ENC OK"), std::string::npos);
    EXPECT_NE(TestFileText(dir / "b.log").find("Password-protected session (auth=CRAM-MD5)"),
              std::string::npos);
}

TEST_F(XferBinkpTest, DifferentLinkKeysMoveNothingAndLogNoCheckWord) {
    TTwoInstances run = RunPair(Side("a", true, "0123456789abcdef"), Side("b", false, "1123456789abcdef"));
    EXPECT_NE(run.CallerExit, 0);
    EXPECT_NE(run.AnswererExit, 0);
    EXPECT_TRUE(fs::is_empty(dir / "a/in"));
    EXPECT_TRUE(fs::is_empty(dir / "b/in"));
    std::string logs = TestFileText(dir / "a.log") + TestFileText(dir / "b.log");
    EXPECT_NE(logs.find("Invalid remote encryption key checksum"), std::string::npos) << logs;
    // Looks for the announcement followed by a number, as in "DES/CBC 123", which would put the
    // check word into a log. The name of the method without a number may appear.
    EXPECT_FALSE(std::regex_search(logs, std::regex(R"(DES/CBC\s+\d)"))) << logs;
    // The answerer tells the caller before it closes, and the caller's log shows it.
    EXPECT_NE(run.AnswererWire.find("Invalid encryption key"), std::string::npos);
    EXPECT_NE(TestFileText(dir / "a.log").find("Err: Invalid encryption key"), std::string::npos)
        << TestFileText(dir / "a.log");
    // The match refers to positions inside run.CallerWire, so that string must outlive it.
    std::smatch word;
    ASSERT_TRUE(std::regex_search(run.CallerWire, word, std::regex(R"(ENC DES/CBC (\d+))")));
    // Takes the number from the wire and looks for it anywhere in the logs, which also catches a
    // check word logged in some other form than the pattern above. The ASSERT is needed because
    // without a match there would be no number to look for.
    EXPECT_EQ(logs.find(word[1].str()), std::string::npos) << logs;
}

TEST_F(XferBinkpTest, RefusesIncompleteOptions) {
    // The three lists lack an address, lack the choice between caller and answerer, and give a
    // link key of 5 digits where the other tests use 16.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--caller"},
                                               {"--addr", "2:5020/1"},
                                               {"--caller", "--addr", "2:5020/1", "--link-key", "12345"}}) {
        std::vector<std::string> argv = {KELVO_XFER_PROGRAM, "binkp", "--stdio"};
        argv.insert(argv.end(), args.begin(), args.end());
        ChildProcess xfer(argv);
        // Exit code 2 sets wrong options apart from a failed session. No socket is handed over,
        // because the program must stop before it needs one.
        EXPECT_EQ(xfer.WaitExit().value_or(-1), 2);
    }
}

} // namespace
