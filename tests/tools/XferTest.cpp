#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "platform/UniqueFd.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/TelinkSender.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

namespace {

namespace fs = std::filesystem;

// Everything the harness writes after the session, up to its end.
std::string ReadToEnd(int fd) {
    std::string got;
    char buf[512];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20000) != 1) break;
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

std::string LastLine(const std::string& text) {
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    auto at = t.rfind('\n');
    return at == std::string::npos ? t : t.substr(at + 1);
}

struct TXferRun {
    int Exit = -1;
    std::string Output;
    bool Sent = false;
};

TXferRun RunXfer(const std::vector<std::string>& extra, const std::vector<TTelinkFile>& files) {
    int pair[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    plat::UniqueFd ours(pair[0]), theirs(pair[1]);
    std::vector<std::string> argv = {KELVO_XFER_PROGRAM, "fts1", "--stdio"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    ChildOptions options;
    options.StdioFd = theirs.get();
    ChildProcess xfer(argv, {}, options);
    theirs.reset();
    TXferRun run;
    TTelinkSender sender(ours.get(), files);
    run.Sent = sender.Run();
    run.Output = sender.Received + ReadToEnd(ours.get());
    run.Exit = xfer.WaitExit().value_or(-1);
    return run;
}

TEST(XferTest, Fts1ReceivesAPacketAndFilesIntoTheReceiveDirectory) {
    TempDir dir;
    fs::create_directory(dir / "in");
    std::string packet(58 + 300, 'p');
    std::string archive(128 * 5 + 3, 'a');
    TXferRun run = RunXfer({"--recv", dir / "in", "--remote", "2:100/5", "--log", dir / "xfer.log"},
                           {{"0000fffe.pkt", packet}, {"mail.su0", archive}});
    EXPECT_TRUE(run.Sent);
    EXPECT_EQ(run.Exit, 0);
    EXPECT_NE(LastLine(run.Output).find("sent 0 files 0 bytes, received 2 files 1001 bytes, "),
              std::string::npos)
        << run.Output;
    EXPECT_NE(run.Output.find("result OkiDoki"), std::string::npos);
    EXPECT_EQ(TestFileText(dir / "in/0000fffe.pkt"), packet);
    EXPECT_EQ(TestFileText(dir / "in/mail.su0"), archive);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "in"), fs::directory_iterator{}), 2);
    std::string log = TestFileText(dir / "xfer.log");
    EXPECT_NE(log.find("Remote program: ScriptSend 1.0"), std::string::npos) << log;
    EXPECT_NE(log.find("not the expected 2:100/5: the session is unprotected"), std::string::npos) << log;
}

TEST(XferTest, NamesThatWouldLeaveTheReceiveDirectoryAreRefused) {
    for (const std::string& name : std::vector<std::string>{"..", "../evil", "a\\b", "c:boot", "x\ry"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        fs::create_directory(dir / "in");
        TXferRun run = RunXfer({"--recv", dir / "in"}, {{name, std::string(200, 'e')}});
        EXPECT_EQ(run.Exit, 1);
        EXPECT_NE(LastLine(run.Output).find("received 0 files"), std::string::npos) << run.Output;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "in"), fs::directory_iterator{}), 0);
        EXPECT_FALSE(fs::exists(dir / "evil"));
    }
}

TEST(XferTest, AnUnfinishedFileStaysInThePartialDirectory) {
    TempDir dir;
    fs::create_directory(dir / "in");
    fs::create_directory(dir / "partial");
    TTelinkFile file{"big.zip", std::string(128 * 3, 'z')};
    file.AnnouncedSize = 128 * 10;
    TXferRun run = RunXfer({"--recv", dir / "in", "--partial", dir / "partial", "--timeout", "1"}, {file});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_NE(LastLine(run.Output).find("received 0 files 384 bytes"), std::string::npos) << run.Output;
    EXPECT_EQ(TestFileText(dir / "partial/big.zip"), file.Data);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "in"), fs::directory_iterator{}), 0);
}

// The harness with its standard output on a socket the test reads; the session runs on TCP.
struct TTcpXfer {
    explicit TTcpXfer(const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env = {}) {
        int pair[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        Output.reset(pair[0]);
        plat::UniqueFd theirs(pair[1]);
        std::vector<std::string> argv = {KELVO_XFER_PROGRAM, "fts1"};
        argv.insert(argv.end(), args.begin(), args.end());
        ChildOptions options;
        options.StdioFd = theirs.get();
        Xfer = std::make_unique<ChildProcess>(argv, env, options);
    }
    plat::UniqueFd Output;
    std::unique_ptr<ChildProcess> Xfer;
};

TEST(XferTest, Fts1RunsOverListenAndConnect) {
    const std::string packet(58 + 200, 'p');
    const std::vector<TTelinkFile> files = {{"0000fffe.pkt", packet}};
    {
        SCOPED_TRACE("--listen");
        TempDir dir;
        fs::create_directory(dir / "in");
        const uint16_t port = FreeTcpPort();
        TTcpXfer run({"--listen", "127.0.0.1:" + std::to_string(port), "--recv", dir / "in"});
        plat::UniqueFd caller;
        ASSERT_TRUE(WaitUntil([&] { return (caller = ConnectLoopback(port)).valid(); }));
        TTelinkSender sender(caller.get(), files);
        EXPECT_TRUE(sender.Run()) << sender.Error;
        caller.reset();
        const std::string output = ReadToEnd(run.Output.get());
        EXPECT_EQ(run.Xfer->WaitExit().value_or(-1), 0) << output;
        EXPECT_NE(LastLine(output).find("received 1 files 258 bytes"), std::string::npos) << output;
        EXPECT_EQ(TestFileText(dir / "in/0000fffe.pkt"), packet);
    }
    // The last case finds no ping program: the harness reads no mailer.ini, so the program's
    // echo before a call is no part of its connection (many callers at once lost calls to it).
    const struct {
        const char* Form;
        bool WithoutPing;
    } cases[] = {{"127*0*0*1_", false}, {"\"localhost\":", false}, {"127.0.0.1:", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("--connect ") + c.Form);
        TempDir dir;
        fs::create_directory(dir / "in");
        fs::create_directory(dir / "nothing");
        std::map<std::string, std::string> env;
        if (c.WithoutPing) env["PATH"] = dir / "nothing";
        TLoopbackListener listener;
        TTcpXfer run({"--connect", c.Form + std::to_string(listener.Port()), "--recv", dir / "in"}, env);
        plat::UniqueFd called = listener.Accept();
        ASSERT_TRUE(called.valid());
        TTelinkSender sender(called.get(), files);
        EXPECT_TRUE(sender.Run()) << sender.Error;
        called.reset();
        const std::string output = ReadToEnd(run.Output.get());
        EXPECT_EQ(run.Xfer->WaitExit().value_or(-1), 0) << output;
        EXPECT_EQ(TestFileText(dir / "in/0000fffe.pkt"), packet);
    }
}

TEST(XferTest, ARefusedConnectFailsTheSession) {
    TempDir dir;
    TTcpXfer run({"--connect", "127.0.0.1:" + std::to_string(FreeTcpPort()), "--recv", dir.Path().string()});
    EXPECT_EQ(run.Xfer->WaitExit().value_or(-1), 1);
}

TEST(XferTest, UsageErrorsExitWithTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"nosuch", "--stdio"},
        {"fts1"},
        {"fts1", "--stdio", "--send", "x"},
        {"fts1", "--stdio", "--recv"},
        {"fts1", "--stdio", "--tty", "/dev/null", "--recv", "."},
        {"zedzip", "--stdio"},
        {"zedzap", "--stdio", "--send", "x", "--recv", "."},
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv = {KELVO_XFER_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        ChildProcess xfer(argv);
        EXPECT_EQ(xfer.WaitExit(), 2) << args.size();
    }
}

} // namespace
