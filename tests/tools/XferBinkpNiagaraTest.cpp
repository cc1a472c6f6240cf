/*
 * Runs two copies of our program with --niagara against each other and checks that files arrive
 * intact over a bad line and that a link key hides the session. RunPair starts both on socket
 * pairs and joins them through a TRelay, which can flip or drop bytes, or a TNiagaraShuffler,
 * which reorders and repeats blocks and gives back the block data. The fixture supplies one file
 * per side and the options, and ExpectFilesMoved compares the results. The tests about keys use
 * the shuffler, because they must look into the block data.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <variant>

#include "platform/UniqueFd.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/ports/NiagaraPeer.h"
#include "tests/support/ports/NiagaraShuffler.h"
#include "tests/tools/BinkpPairArgs.h"
#include "tools/relay/Relay.h"

namespace {

namespace fs = std::filesystem;

// Noise for each direction, where A is the caller and B the answerer. A default value leaves that
// direction undisturbed, so a case can spoil one way and keep the other clean.
struct TLineNoise {
    TRelayRules AToB, BToA;
};

// An exit code of -1 also stands for a process that gave none within the wait. The data strings
// stay empty when the relay was used.
struct TPairRun {
    int CallerExit = -1;
    int AnswererExit = -1;
    // The block data each side wrote, when the line was the crafted one.
    std::string CallerData, AnswererData;
};

// Two kelvo-xfer binkp --niagara on socket pairs, with the relay or a crafted line between them.
TPairRun RunPair(const std::vector<std::string>& caller, const std::vector<std::string>& answerer,
                 const std::variant<TLineNoise, TShuffleRules>& line) {
    int a[2], b[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, a), 0);
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, b), 0);
    // Index 1 of each pair goes to a child and index 0 stays here as the line. These owners are
    // declared before the relay and the shuffler, which get bare descriptors, so the descriptors
    // are closed after both are destroyed.
    plat::UniqueFd callerEnd(a[1]), answererEnd(b[1]), callerLine(a[0]), answererLine(b[0]);
    // args is taken by value because the program name and the fixed options are put in front of
    // it.
    auto start = [](std::vector<std::string> args, int fd) {
        args.insert(args.begin(), {KELVO_XFER_PROGRAM, "binkp", "--stdio", "--niagara"});
        ChildOptions options;
        options.StdioFd = fd;
        return std::make_unique<ChildProcess>(args, std::map<std::string, std::string>{}, options);
    };
    auto callerProcess = start(caller, callerEnd.get());
    auto answererProcess = start(answerer, answererEnd.get());
    // Our copies of the children's ends have to go once both are started. Kept open, they would
    // hide the end of the line when a child exits.
    callerEnd.reset();
    answererEnd.reset();
    std::unique_ptr<TRelay> relay;
    std::unique_ptr<TNiagaraShuffler> shuffler;
    if (const auto* noise = std::get_if<TLineNoise>(&line)) {
        // A socket carries both directions, so each end names the same descriptor twice, for
        // reading and for writing.
        relay = std::make_unique<TRelay>(TRelayEnd{callerLine.get(), callerLine.get()},
                                         TRelayEnd{answererLine.get(), answererLine.get()}, noise->AToB,
                                         noise->BToA);
        relay->Start();
    } else {
        shuffler = std::make_unique<TNiagaraShuffler>(callerLine.get(), answererLine.get(),
                                                      std::get<TShuffleRules>(line));
    }
    TPairRun run;
    run.CallerExit = callerProcess->WaitExit(std::chrono::seconds(90)).value_or(-1);
    run.AnswererExit = answererProcess->WaitExit(std::chrono::seconds(90)).value_or(-1);
    // The shuffler is stopped before its data is read, so nothing is added while the strings are
    // copied.
    if (shuffler) {
        shuffler->Stop();
        run.CallerData = shuffler->Data(true);
        run.AnswererData = shuffler->Data(false);
    }
    if (relay) relay->Stop();
    return run;
}

class XferBinkpNiagaraTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sub : {"a/in", "a/out", "b/in", "b/out"}) fs::create_directories(dir / sub);
        std::ofstream(dir / "a/out/from-a.bin", std::ios::binary) << fromA;
        std::ofstream(dir / "b/out/from-b.bin", std::ios::binary) << fromB;
    }

    std::vector<std::string> Side(const std::string& name, bool caller, const std::string& key = {}) {
        return BinkpPairSideArgs(dir.Path(), name, caller, key, "30");
    }

    void ExpectFilesMoved(const TPairRun& run, const std::string& what) {
        EXPECT_EQ(run.CallerExit, 0) << what << "\n" << TestFileText(dir / "a.log");
        EXPECT_EQ(run.AnswererExit, 0) << what << "\n" << TestFileText(dir / "b.log");
        // The contents are compared inside EXPECT_TRUE so that a failure prints the label and not
        // up to 96 KB of binary data.
        EXPECT_TRUE(TestFileText(dir / "b/in/from-a.bin") == fromA) << what;
        EXPECT_TRUE(TestFileText(dir / "a/in/from-b.bin") == fromB) << what;
    }

    TempDir dir;
    // Different seeds and lengths, 98304 and 65536 bytes, make sure that a file delivered to the
    // wrong side is noticed.
    const std::string fromA = NiagaraTestBytes(96 * 1024, 11);
    const std::string fromB = NiagaraTestBytes(64 * 1024, 12);
};

TEST_F(XferBinkpNiagaraTest, FilesCrossCleanAndNoisyLinesIntact) {
    TRelayRules flips;
    // Over the 98304 bytes of from-a.bin this damages about 24 places, so one repair is not enough
    // to finish.
    flips.FlipEvery = 4096;
    TRelayRules drop;
    // The burst lies inside the transfer of from-a.bin, as the case applies it to the caller's
    // direction and the file is longer than 30600 bytes.
    drop.DropAt = 30000;
    drop.DropCount = 600;
    struct Case {
        const char* name;
        std::variant<TLineNoise, TShuffleRules> line;
        const char* logged;
    };
    const Case cases[] = {
        {"clean", TLineNoise{}, ""},
        {"a byte flipped every 4 KB", TLineNoise{flips, flips}, "Block data CRC error, seq byte = "},
        {"a dropped burst", TLineNoise{drop, {}}, ""},
        {"blocks reordered and repeated", TShuffleRules{3, 5}, ""},
    };
    for (const Case& c : cases) {
        // Files received in the previous case have the same names and contents, and would let this
        // case pass without moving anything.
        for (const char* in : {"a/in", "b/in"})
            for (const auto& f : fs::directory_iterator(dir / in)) fs::remove(f.path());
        TPairRun run = RunPair(Side("a", true), Side("b", false), c.line);
        ExpectFilesMoved(run, c.name);
        // Either side may be the one that reports the damage, so both logs are searched together.
        // They are deleted below to keep one case's lines out of the next.
        const std::string logs = TestFileText(dir / "a.log") + TestFileText(dir / "b.log");
        EXPECT_NE(logs.find(c.logged), std::string::npos) << c.name << "\n" << logs;
        fs::remove(dir / "a.log");
        fs::remove(dir / "b.log");
    }
}

TEST_F(XferBinkpNiagaraTest, OneLinkKeyKeepsTheSessionOffTheLine) {
    TPairRun plain = RunPair(Side("a", true), Side("b", false), TShuffleRules{});
    ExpectFilesMoved(plain, "without a key");
    // This is the control for the keyed run: it shows that the word is visible in the block data
    // without a key, so its absence later means something.
    EXPECT_NE(plain.CallerData.find("SYS"), std::string::npos);

    for (const char* in : {"a/in", "b/in"})
        for (const auto& f : fs::directory_iterator(dir / in)) fs::remove(f.path());
    TPairRun keyed =
        RunPair(Side("a", true, "0123456789ABCDEF"), Side("b", false, "0123456789abcdef"), TShuffleRules{});
    ExpectFilesMoved(keyed, "with a key");
    EXPECT_EQ(keyed.CallerData.find("SYS"), std::string::npos);
    EXPECT_EQ(keyed.AnswererData.find("SYS"), std::string::npos);
    // The announcement of the encryption has to be readable, since it precedes the switch. It also
    // proves that the recording is not simply empty.
    EXPECT_NE(keyed.CallerData.find("ENC DES/CBC"), std::string::npos);
}

TEST_F(XferBinkpNiagaraTest, DifferentLinkKeysMoveNothing) {
    TPairRun run =
        RunPair(Side("a", true, "0123456789abcdef"), Side("b", false, "1123456789abcdef"), TShuffleRules{});
    EXPECT_NE(run.CallerExit, 0);
    EXPECT_NE(run.AnswererExit, 0);
    EXPECT_TRUE(fs::is_empty(dir / "a/in"));
    EXPECT_TRUE(fs::is_empty(dir / "b/in"));
    const std::string logs = TestFileText(dir / "a.log") + TestFileText(dir / "b.log");
    EXPECT_NE(logs.find("Invalid remote encryption key checksum"), std::string::npos) << logs;
}

} // namespace
