// The remote console over a real TCP/IP line: a socket accepted on loopback becomes a line of
// its own with a telnet socket port, as the daemon will hand it over, and socat is the caller's
// telnet client.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "lines/SockPort.h"
#include "tests/engine/HandshakeFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/WaitFor.h"
#include "tests/support/ports/PtyPair.h"

using enum TMailerState;

TEST_F(HandshakeTest, TelnetClientReachesTheConsoleOfATcpIpLine) {
    if (!HaveProgram("socat")) GTEST_SKIP() << "socat is not installed (Debian package socat)";
    SetConsolePassword("sesame");
    TLoopbackListener listener;
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    plat::UniqueFd user(pair[0]);
    plat::UniqueFd socatSide(pair[1]);
    ChildOptions options;
    options.StdioFd = socatSide.get();
    ChildProcess socat({ProgramPath("socat"), "-t0.1", "STDIO", Format("TCP:127.0.0.1:%d", listener.Port())},
                       {}, options);
    socatSide.reset();

    plat::UniqueFd accepted = listener.Accept();
    ASSERT_TRUE(accepted.valid());
    auto port = std::make_unique<TSockPort>(TSockHandle(std::move(accepted)), CoreTelnet, listener.Port());
    port->SetRemoteAddr("127.0.0.1");
    TMailerThread* line = MakeIpOn(std::move(port), CoreTelnet);
    line->Waiter = nullptr;
    line->Session().EmsiAllowed = true;
    // The connect stage of the line comes with modem control: the line starts where it ends.
    TLineStepper(*line).SetNextState(msHSh_r1);
    line->SetSuspended(false);

    using namespace std::chrono_literals;
    EXPECT_TRUE(ReadUntilHolds(user.get(), "**EMSI_REQA77E\r**EMSI_REQA77E\rTest station", 10s).size() > 0);
    ASSERT_TRUE(SendAllBytes(user.get(), "sesame\r"));
    std::string reply = ReadUntilHolds(user.get(), "type help to get help...\n\r>", 10s);
    EXPECT_TRUE(reply.find("remote console started...") != std::string::npos) << reply;
    ASSERT_TRUE(SendAllBytes(user.get(), "help\r"));
    reply = ReadUntilHolds(user.get(), "exit - exit console mode and close connection\n\r\n\r>", 10s);
    EXPECT_TRUE(reply.find("help\r\n\r--brief-help") != std::string::npos) << reply;
    ASSERT_TRUE(SendAllBytes(user.get(), "flag tcp.flg\r"));
    EXPECT_TRUE(ReadUntilHolds(user.get(), "flag created", 10s).find("flag created") != std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(Flags("tcp.flg")));
    ASSERT_TRUE(SendAllBytes(user.get(), "exit\r"));
    // The session ends and the line with it: socat sees the socket close and ends.
    EXPECT_TRUE(socat.WaitExit(10s).has_value());
    EXPECT_TRUE(WaitUntil([line] { return line->Finished.load(); }));
}
