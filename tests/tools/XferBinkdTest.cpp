/*
 * Runs our BinkP program against an installed binkd over loopback TCP and judges a session by its
 * exit code, the logs, the received files and the raw bytes. A TWireTap sits between the two
 * programs, records both directions and can hold one of them so that a test can cut the session
 * midway. CallBinkd makes us the caller and AnswerBinkd makes binkd the caller. A test places its
 * files, hands binkd's to Flow, runs one of the two and compares. Runs within one test share the
 * temporary directory, which is what lets a second run resume the first.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "tests/support/LoopbackTcp.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBytes.h"
#include "tests/support/WaitFor.h"
#include "tests/support/ports/WireTap.h"
#include "tests/tools/BinkdNode.h"

namespace {

namespace fs = std::filesystem;
using TFiles = std::vector<std::pair<std::string, std::string>>;

// A zero-length file, one of about 5 MB, 300 small ones and a name with a blank.
TFiles SessionFiles(const std::string& prefix, uint32_t seed) {
    // The prefix goes into the names and the seed into the contents, so the files of ("o", 1) and
    // ("t", 2) cannot pass for each other when both sets cross in one session. The large size is
    // 5242897 bytes, deliberately not a round number of kilobytes.
    TFiles files = {{prefix + "empty", ""},
                    {prefix + "big.bin", TestBytes(5 * 1024 * 1024 + 17, seed)},
                    {prefix + " with blank.txt", "blank\n"}};
    // Sizes run from 1 byte at i = 0 to 2094 at i = 299, and each file gets its own seed. With
    // prefix "o" and seed 1, i = 10 gives os010.txt with 71 bytes from seed 11.
    for (int i = 0; i < 300; ++i) {
        char name[32];
        // snprintf cuts a name that does not fit, and three digits keep the numbers in order when
        // sorted as text. A one-letter prefix needs 9 characters of the 31 available.
        std::snprintf(name, sizeof name, "%ss%03d.txt", prefix.c_str(), i);
        files.emplace_back(name, TestBytes(static_cast<size_t>(i * 7 + 1), seed + static_cast<uint32_t>(i)));
    }
    // The tests compare this vector as a whole with a directory listing, so the order of the pairs
    // counts as much as their contents.
    std::sort(files.begin(), files.end());
    return files;
}

// Writes the files below dir and returns their full paths in the same order. For binkd's side the
// result goes straight to Flow; for our side the directory itself is what --send gets. Missing
// parent directories are made too, which "binkd/spool" may need.
std::vector<std::string> PlaceFiles(const std::string& dir, const TFiles& files) {
    fs::create_directories(dir);
    std::vector<std::string> paths;
    for (const auto& [name, data] : files) {
        WriteTestFile(dir + "/" + name, data);
        paths.push_back(dir + "/" + name);
    }
    return paths;
}

class XferBinkdTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so without binkd the tests are
        // reported as skipped and not as failed.
        if (!BinkdInstalled()) GTEST_SKIP() << "binkd is not installed (Debian package binkd)";
        // The directory "out" is not made here: tests that send something create it through
        // PlaceFiles, and the others do not pass --send.
        for (const char* sub : {"in", "partial"}) fs::create_directories(dir / sub);
    }

    // Builds the options common to both roles. We are 2:5020/2 and binkd is 2:5020/1 whoever
    // calls, and extra goes last, after the fixed options. Because the paths are the same on each
    // call, a second run in one test finds the partial file of the first.
    std::vector<std::string> OurArgs(bool caller, const std::string& password,
                                     const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {caller ? "--caller" : "--answerer",
                                         "--addr",
                                         "2:5020/2",
                                         "--remote",
                                         "2:5020/1",
                                         "--password",
                                         password,
                                         "--recv",
                                         dir / "in",
                                         "--partial",
                                         dir / "partial",
                                         "--log",
                                         dir / "xfer.log",
                                         "--timeout",
                                         "30"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    // Result of one session. Exit is also -1 when our program gave no exit code within the wait,
    // so a hang never looks like success. Ours and Theirs name the sender of the bytes, whichever
    // side placed the call.
    struct TRun {
        int Exit = -1;
        // What went each way, as the tap between the two saw it.
        std::string Ours;
        std::string Theirs;
    };

    // Our caller (--connect) against binkd -s, through a tap that holds our way after holdAfter
    // bytes when given.
    TRun CallBinkd(TBinkdNode& node, const std::vector<std::string>& args,
                   const std::function<void(TWireTap&)>& middle = {}, uint64_t holdAfter = 0,
                   const std::vector<std::string>& binkdFlags = {}) {
        auto server = node.Serve(binkdFlags);
        // The relay has to listen before our program starts, since its port goes into --connect.
        // Our program therefore reaches the relay and not binkd, which puts the tap in the path.
        TLoopbackListener relay;
        std::vector<std::string> argv = {"--connect", "127.0.0.1:" + std::to_string(relay.Port())};
        argv.insert(argv.end(), args.begin(), args.end());
        auto ours = StartXferBinkp(argv);
        TRun run;
        {
            plat::UniqueFd fromUs = relay.Accept(20000);
            plat::UniqueFd toBinkd = ConnectWhenListening(node.Port);
            EXPECT_TRUE(fromUs.valid() && toBinkd.valid());
            // Side A is our program and side B is binkd, so AtoB holds our bytes and holdAfter
            // limits what we send. AnswerBinkd has the sides the other way round.
            TWireTap tap(std::move(fromUs), std::move(toBinkd), holdAfter);
            // The callback runs while the session is in progress, before the wait for our exit. It
            // is the place to interrupt a held transfer; left out, the session runs undisturbed.
            if (middle) middle(tap);
            run.Exit = ours->WaitExit(std::chrono::seconds(90)).value_or(-1);
            // The recordings are read after the tap has seen the end of the line, so that the last
            // bytes of a session are not missed.
            tap.WaitEnd(30);
            run.Ours = tap.AtoB();
            run.Theirs = tap.BtoA();
        }
        // binkd -s goes on listening after a session and has to be stopped by a signal. The tap is
        // gone by then, as its block has ended.
        server->Signal(SIGTERM);
        server->WaitExit();
        return run;
    }

    // binkd -p calling our answerer (--listen) through a tap that holds binkd's way after
    // holdAfter bytes when given; binkd calls the port of the relay.
    TRun AnswerBinkd(TBinkdNode& node, TLoopbackListener& relay, const std::vector<std::string>& args,
                     const std::vector<std::string>& binkdFlags = {},
                     const std::function<void(TWireTap&)>& middle = {}, uint64_t holdAfter = 0) {
        uint16_t ourPort = FreeTcpPort();
        std::vector<std::string> argv = {"--listen", "127.0.0.1:" + std::to_string(ourPort)};
        argv.insert(argv.end(), args.begin(), args.end());
        auto ours = StartXferBinkp(argv);
        // Connecting first proves that our answerer is listening before binkd is started. This
        // connection becomes side B of the tap, so the answerer sees one call, not a probe
        // followed by a call.
        plat::UniqueFd toUs = ConnectWhenListening(ourPort);
        auto caller = node.Call(binkdFlags);
        TRun run;
        {
            plat::UniqueFd fromBinkd = relay.Accept(20000);
            EXPECT_TRUE(fromBinkd.valid() && toUs.valid());
            TWireTap tap(std::move(fromBinkd), std::move(toUs), holdAfter);
            if (middle) middle(tap);
            run.Exit = ours->WaitExit(std::chrono::seconds(90)).value_or(-1);
            tap.WaitEnd(30);
            // binkd is side A here, so its bytes are AtoB and ours are BtoA.
            run.Theirs = tap.AtoB();
            run.Ours = tap.BtoA();
        }
        // binkd -p ends by itself after its call, so it is awaited without a signal.
        EXPECT_TRUE(caller->WaitExit(std::chrono::seconds(30)).has_value());
        return run;
    }

    TempDir dir;
};

TEST_F(XferBinkdTest, OurCallerExchangesFilesBothWaysWithBinkdUnderCram) {
    TBinkdNode node(dir / "binkd", "secret");
    TFiles ours = SessionFiles("o", 1), theirs = SessionFiles("t", 2);
    auto sent = PlaceFiles(dir / "out", ours);
    node.Flow(PlaceFiles(dir / "binkd/spool", theirs));
    TRun run = CallBinkd(node, OurArgs(true, "secret", {"--send", dir / "out"}));
    EXPECT_EQ(run.Exit, 0) << TestFileText(dir / "xfer.log");
    // Comparing to a bool keeps gtest from printing both operands on failure, which would be more
    // than 5 MB of file data.
    EXPECT_EQ(DirectoryFiles(dir / "in") == theirs, true);
    EXPECT_EQ(DirectoryFiles(node.Inbound) == ours, true);
    EXPECT_NE(node.Log().find("pwd protected session (MD5)"), std::string::npos) << node.Log();
    EXPECT_TRUE(node.FlowEmpty());
    // CRAM-MD5 answers the challenge with a digest, so the password itself must not appear in what
    // we sent.
    EXPECT_EQ(run.Ours.find("secret"), std::string::npos);
}

TEST_F(XferBinkdTest, OurAnswererExchangesFilesBothWaysWithCallingBinkd) {
    // The listener is made before the node, which takes its port as the one to call.
    TLoopbackListener listener;
    TBinkdNode node(dir / "binkd", "secret", listener.Port());
    TFiles ours = SessionFiles("o", 3), theirs = SessionFiles("t", 4);
    PlaceFiles(dir / "out", ours);
    node.Flow(PlaceFiles(dir / "binkd/spool", theirs));
    TRun run = AnswerBinkd(node, listener, OurArgs(false, "secret", {"--send", dir / "out"}));
    EXPECT_EQ(run.Exit, 0) << TestFileText(dir / "xfer.log");
    EXPECT_EQ(DirectoryFiles(dir / "in") == theirs, true);
    EXPECT_EQ(DirectoryFiles(node.Inbound) == ours, true);
    EXPECT_NE(node.Log().find("pwd protected session (MD5)"), std::string::npos) << node.Log();
    // Checks the result from binkd's side as well: our exit code alone would not show that binkd
    // counted the session as complete.
    EXPECT_NE(node.Log().find("done (to 2:5020/2@fidonet, OK"), std::string::npos) << node.Log();
    EXPECT_TRUE(node.FlowEmpty());
    EXPECT_NE(TestFileText(dir / "xfer.log").find("Password-protected session (auth=CRAM-MD5)"),
              std::string::npos);
}

TEST_F(XferBinkdTest, PlainAndWrongPasswords) {
    {
        TLoopbackListener listener;
        TBinkdNode node(dir / "plain", "secret", listener.Port());
        node.Flow(PlaceFiles(dir / "plain/spool", {{"plain.txt", "plain"}}));
        // With -m binkd does not use CRAM-MD5, so the password arrives in plain form, and the log
        // line below must say so.
        TRun run = AnswerBinkd(node, listener, OurArgs(false, "secret"), {"-m"});
        EXPECT_EQ(run.Exit, 0) << TestFileText(dir / "xfer.log");
        EXPECT_EQ(TestFileText(dir / "in/plain.txt"), "plain");
        EXPECT_NE(TestFileText(dir / "xfer.log").find("Password-protected session (auth=plain)"),
                  std::string::npos);
    }
    {
        // The first block left plain.txt here, which would make the is_empty check below fail.
        // Each block has its own node directory, so the binkd logs stay apart.
        fs::remove_all(dir / "in");
        fs::create_directories(dir / "in");
        TLoopbackListener listener;
        TBinkdNode node(dir / "wrong", "secret", listener.Port());
        node.Flow(PlaceFiles(dir / "wrong/spool", {{"kept.txt", "kept"}}));
        PlaceFiles(dir / "out", {{"ours.txt", "ours"}});
        TRun run = AnswerBinkd(node, listener, OurArgs(false, "other", {"--send", dir / "out"}));
        EXPECT_NE(run.Exit, 0);
        EXPECT_NE(node.Log().find("Bad password"), std::string::npos) << node.Log();
        EXPECT_TRUE(fs::is_empty(dir / "in"));
        EXPECT_TRUE(fs::is_empty(node.Inbound));
        // A refused session must leave binkd's file in place for a later attempt, besides
        // delivering nothing.
        EXPECT_TRUE(fs::exists(dir / "wrong/spool/kept.txt"));
    }
}

TEST_F(XferBinkdTest, CramRequiredKeepsThePasswordOffTheWireWhenBinkdOffersNoChallenge) {
    TBinkdNode node(dir / "binkd", "secret");
    node.Flow(PlaceFiles(dir / "binkd/spool", {{"kept.txt", "kept"}}));
    // As binkd offers no challenge with -m, our side has to give up before it sends any password.
    // The reason does go over the wire, which is why it is looked for in run.Ours.
    TRun run = CallBinkd(node, OurArgs(true, "secret", {"--cram-required"}), {}, 0, {"-m"});
    EXPECT_NE(run.Exit, 0);
    EXPECT_NE(run.Ours.find("CRAM-MD5 authentication required"), std::string::npos);
    EXPECT_EQ(run.Ours.find("secret"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(dir / "in"));
}

// binkd knows nothing of our link encryption: a link key set for it ends the session as soon as
// binkd shows its addresses in clear, with the reason on both sides, and nothing moves.
TEST_F(XferBinkdTest, ALinkKeyForBinkdEndsTheSessionAtOnceWithItsReason) {
    TBinkdNode node(dir / "binkd", "secret");
    PlaceFiles(dir / "out", {{"ours.txt", "ours"}});
    node.Flow(PlaceFiles(dir / "binkd/spool", {{"kept.txt", "kept"}}));
    auto started = std::chrono::steady_clock::now();
    TRun run =
        CallBinkd(node, OurArgs(true, "secret", {"--send", dir / "out", "--link-key", "0123456789abcdef"}));
    // Far below the --timeout of 30 s that ended it before.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_NE(run.Exit, 0);
    std::string log = TestFileText(dir / "xfer.log");
    EXPECT_NE(log.find("Ending the session: Encryption required"), std::string::npos) << log;
    EXPECT_NE(node.Log().find("Encryption required"), std::string::npos) << node.Log();
    EXPECT_TRUE(fs::is_empty(dir / "in"));
    EXPECT_TRUE(fs::is_empty(node.Inbound));
    EXPECT_TRUE(fs::exists(dir / "binkd/spool/kept.txt"));
    EXPECT_EQ(run.Ours.find("secret"), std::string::npos);
}

// The same when binkd calls our answerer: binkd waits for our addresses, which a link key holds
// back until the encryption is agreed.
TEST_F(XferBinkdTest, ALinkKeyForACallingBinkdEndsTheSessionAtOnceWithItsReason) {
    TLoopbackListener listener;
    TBinkdNode node(dir / "binkd", "secret", listener.Port());
    PlaceFiles(dir / "out", {{"ours.txt", "ours"}});
    node.Flow(PlaceFiles(dir / "binkd/spool", {{"kept.txt", "kept"}}));
    auto started = std::chrono::steady_clock::now();
    TRun run = AnswerBinkd(
        node, listener, OurArgs(false, "secret", {"--send", dir / "out", "--link-key", "0123456789abcdef"}));
    // A session that merely ran into the 30 s of --timeout would also exit with an error and move
    // nothing; the 20 s limit tells the two apart.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_NE(run.Exit, 0);
    std::string log = TestFileText(dir / "xfer.log");
    EXPECT_NE(log.find("Ending the session: Encryption required"), std::string::npos) << log;
    EXPECT_NE(node.Log().find("Encryption required"), std::string::npos) << node.Log();
    EXPECT_TRUE(fs::is_empty(dir / "in"));
    EXPECT_TRUE(fs::is_empty(node.Inbound));
    EXPECT_TRUE(fs::exists(dir / "binkd/spool/kept.txt"));
}

// The session process of binkd is ended by its pid halfway through a 20 MB file; the second run
// resumes from what arrived.
TEST_F(XferBinkdTest, ResumesFromOurPartialCopyWhenBinkdWasCutOff) {
    const std::string big = TestBytes(20 * 1024 * 1024, 5);
    TLoopbackListener listener;
    TBinkdNode node(dir / "binkd", "secret", listener.Port());
    node.Flow(PlaceFiles(dir / "binkd/spool", {{"big20.bin", big}}));
    // Runs once the tap holds binkd's data. The ASSERT macros need a function returning void and
    // leave just this lambda, so AnswerBinkd still collects the exit code after a failure here.
    auto cut = [&](TWireTap& tap) {
        ASSERT_TRUE(tap.WaitHeld());
        pid_t session = 0;
        // The pid is stored from inside the condition, with 0 meaning not found yet, so the loop
        // ends with the value the kill needs.
        ASSERT_TRUE(WaitUntil([&] { return (session = node.SessionPid("sending ")) != 0; }));
        ::kill(session, SIGTERM);
        tap.Cut();
    };
    // The tap passes 8 MB of the 20 MB and then holds, so the cut falls inside the file however
    // fast the machine is.
    TRun first = AnswerBinkd(node, listener, OurArgs(false, "secret"), {}, cut, 8 * 1024 * 1024);
    EXPECT_NE(first.Exit, 0);
    ASSERT_TRUE(fs::exists(dir / "partial/big20.bin"));
    auto partial = fs::file_size(dir / "partial/big20.bin");
    // The lower bound is well under the 8 MB let through, since data may still be on its way at
    // the cut. The upper bound proves that the file really was interrupted.
    EXPECT_GT(partial, 1024u * 1024u);
    EXPECT_LT(partial, big.size());
    // Flow is not called again: the file is still due from the first run, because that session
    // never completed.
    TRun second = AnswerBinkd(node, listener, OurArgs(false, "secret"));
    EXPECT_EQ(second.Exit, 0) << TestFileText(dir / "xfer.log");
    EXPECT_EQ(TestFileText(dir / "in/big20.bin") == big, true);
    std::string offset = std::to_string(partial);
    EXPECT_NE(TestFileText(dir / "xfer.log").find("from offset " + offset), std::string::npos);
    // 20971520 is 20 * 1024 * 1024, the full size of the file. Together with the offset found in
    // our bytes below, this shows that we asked for the rest and binkd received the request.
    EXPECT_NE(node.Log().find("GET big20.bin 20971520 "), std::string::npos) << node.Log();
    EXPECT_NE(second.Ours.find(" " + offset), std::string::npos);
}

TEST_F(XferBinkdTest, ServesTheOffsetBinkdAsksForAfterItWasCutOff) {
    const std::string big = TestBytes(20 * 1024 * 1024, 6);
    TBinkdNode node(dir / "binkd", "secret");
    PlaceFiles(dir / "out", {{"big20.bin", big}});
    auto cut = [&](TWireTap& tap) {
        ASSERT_TRUE(tap.WaitHeld());
        pid_t session = 0;
        // Here binkd receives, so its session process is found by another log text. Ending that
        // process stops the transfer on binkd's side, not on ours.
        ASSERT_TRUE(WaitUntil([&] { return (session = node.SessionPid("receiving big20.bin")) != 0; }));
        ::kill(session, SIGTERM);
        tap.Cut();
    };
    TRun first = CallBinkd(node, OurArgs(true, "secret", {"--send", dir / "out"}), cut, 8 * 1024 * 1024);
    EXPECT_NE(first.Exit, 0);
    // An unfinished file must not show up under its final name in binkd's inbound directory.
    EXPECT_FALSE(fs::exists(node.Inbound + "/big20.bin"));
    TRun second = CallBinkd(node, OurArgs(true, "secret", {"--send", dir / "out"}));
    EXPECT_EQ(second.Exit, 0) << TestFileText(dir / "xfer.log");
    EXPECT_EQ(TestFileText(node.Inbound + "/big20.bin") == big, true);
    std::string log = TestFileText(dir / "xfer.log");
    auto at = log.find("Transmitting from offset ");
    ASSERT_NE(at, std::string::npos) << log;
    // The search text has 25 characters, so 30 take in the first five of the number. A digit from
    // 1 to 9 is wanted there: "81920" has one, a plain "0" has none.
    EXPECT_NE(log.substr(at, 30).find_first_of("123456789"), std::string::npos) << log.substr(at, 40);
    EXPECT_NE(node.Log().find("send message GET big20.bin"), std::string::npos) << node.Log();
}

} // namespace
