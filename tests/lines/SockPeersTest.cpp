/*
 * Drives the socket daemon over loopback against three kinds of peer: a danted process acting as
 * SOCKS4 proxy, a bare listener that plays the proxy by hand, and a binkd process that calls in.
 * The outgoing tests start the daemon, set its proxy and then connect, and they judge the attempt
 * by its connect result. Results arrive in results_, which is shared with the connecting side, so
 * the tests poll it and read it under lock_. The tests that need danted or binkd are skipped where
 * the program is not installed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "lines/xSock.h"
#include "tests/lines/SockDaemonFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"
#include "tests/support/ports/PortReads.h"

namespace {

namespace fs = std::filesystem;

const char* const DantedProgram = "/usr/sbin/danted";
const char* const BinkdProgram = "/usr/sbin/binkd";

// The temporary stream is closed at the end of the statement, so the text is on disk before a
// child process is started to read it.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// dante-server on 127.0.0.1 with one blocked target port.
class TDanted {
public:
    TDanted(const TempDir& dir, uint16_t blockedPort) : port_(FreeTcpPort()) {
        std::string conf = "logoutput: " + dir / "danted.log" + "\n" +
                           "internal: 127.0.0.1 port = " + std::to_string(port_) + "\n" +
                           "external: 127.0.0.1\n"
                           "socksmethod: none\n"
                           "clientmethod: none\n";
        // Only root can switch to another user, so these lines are added just when the test itself
        // runs as root.
        if (::geteuid() == 0) conf += "user.privileged: root\nuser.unprivileged: nobody\n";
        // danted takes the first rule that matches, so the block for the one port has to stand
        // before the general pass. The client rule only admits the TCP connection; the socks rules
        // judge the request made on it.
        conf += "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                "socks block { from: 0.0.0.0/0 to: 127.0.0.1/32 port = " +
                std::to_string(blockedPort) +
                " }\n"
                "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 protocol: tcp }\n";
        WriteText(dir / "danted.conf", conf);
        child_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{DantedProgram, "-f", dir / "danted.conf", "-p", dir / "danted.pid"});
        // Ready means that the port accepts a connection, not merely that the process was started.
        // The probe connection is closed again at once. If danted exits early, the wait runs out
        // after 10 seconds and ready_ is false.
        ready_ = WaitUntil([&] { return child_->Running() && ConnectLoopback(port_).valid(); },
                           std::chrono::seconds(10));
    }
    [[nodiscard]] bool Ready() const { return ready_; }
    [[nodiscard]] uint16_t Port() const { return port_; }

private:
    uint16_t port_;
    std::unique_ptr<ChildProcess> child_;
    bool ready_ = false;
};

using SockPeersTest = SockDaemonFixture;

TEST_F(SockPeersTest, Socks4ThroughDanteConnectsAndReportsARefusal) {
    if (!fs::exists(DantedProgram)) GTEST_SKIP() << "dante-server (danted) is not installed";
    // Declared before the proxy and so destroyed after it: the configuration, log and pid file of
    // danted lie in this directory.
    TempDir dir;
    TLoopbackListener target;
    const uint16_t blocked = FreeTcpPort();
    TDanted proxy(dir, blocked);
    if (!proxy.Ready()) GTEST_SKIP() << "danted did not start: " << TestFileText(dir / "danted.log");
    ASSERT_TRUE(StartupDaemon({}, {}, {}, 0, 2));
    SetDaemonProxy({true, "127.0.0.1", proxy.Port()});

    auto ok = Connect("127.0.0.1", target.Port());
    ASSERT_TRUE(ok);
    EXPECT_FALSE(ok->Failed) << WinsockErrorText(ok->Error);
    ASSERT_TRUE(ok->Port);
    plat::UniqueFd accepted = target.Accept();
    ASSERT_TRUE(accepted.valid());
    // accepted is the target's end behind the proxy. Reading exactly "back" on the port also shows
    // that the SOCKS reply was consumed whole, since a leftover byte of it would come first.
    ok->Port->Write("through", 7);
    EXPECT_EQ(ReadExactly(accepted.get(), 7), "through");
    ASSERT_TRUE(SendAllBytes(accepted.get(), "back"));
    EXPECT_EQ(TakeChars(*ok->Port, 4), "back");

    // ok is still alive here, which is why the daemon was started with two outgoing slots.
    auto refused = Connect("127.0.0.1", blocked);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->Failed);
    EXPECT_EQ(refused->Error, SocksRejected);
    EXPECT_EQ(WinsockErrorText(refused->Error), "SOCKS request rejected or failed");
}

TEST_F(SockPeersTest, ASilentProxyFailsAfterTheReplyLimit) {
    TLoopbackListener silent;
    ASSERT_TRUE(StartupDaemon({}, {}, {}, 0, 1));
    SetDaemonProxy({true, "127.0.0.1", silent.Port()});
    Socks4ReplyLimitMs = 300;
    // StartConnect returns while the attempt is still under way, so this thread can play the proxy
    // and accept the connection.
    StartConnect("127.0.0.1", nullptr, CoreBinkp, 24554);
    plat::UniqueFd accepted = silent.Accept();
    ASSERT_TRUE(accepted.valid());
    // The request and the user id arrive; no answer goes back.
    EXPECT_EQ(ReadExactly(accepted.get(), 14), Socks4Request(0x0100007F, 24554) + std::string("KELVO", 6));
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard guard(lock_);
        return !results_.empty();
    }));
    // The guard in the wait ended with each poll, so the lock is taken again before the result is
    // read in place.
    std::lock_guard guard(lock_);
    EXPECT_TRUE(results_[0]->Failed);
    EXPECT_EQ(results_[0]->Error, SocksRejected);
    // The failed attempt has given its slot back although its result is still in results_.
    EXPECT_EQ(FreeOutSlots, 1);
}

// A proxy scripted per attempt: only CD 90 grants; a reply of CD 0 (what a confused or hostile
// proxy may send) is a refusal like any other code.
TEST_F(SockPeersTest, AScriptedProxyGrantsOnlyWithCode90) {
    TLoopbackListener proxy;
    ASSERT_TRUE(StartupDaemon({}, {}, {}, 0, 1));
    SetDaemonProxy({true, "127.0.0.1", proxy.Port()});
    struct Case {
        // The second byte of the proxy's reply.
        uint8_t Code;
        // The expected error; 0 stands for success, and the expected Failed and Port are derived
        // from it.
        int32_t Error;
    };
    const Case cases[] = {
        {0, SocksRejected}, {90, 0}, {91, SocksRejected}, {92, SocksNoIdentd}, {93, SocksIdentMismatch}};
    for (const Case& c : cases) {
        StartConnect("127.0.0.1", nullptr, CoreBinkp, 24554);
        plat::UniqueFd accepted = proxy.Accept();
        ASSERT_TRUE(accepted.valid()) << int(c.Code);
        EXPECT_EQ(ReadExactly(accepted.get(), 14),
                  Socks4Request(0x0100007F, 24554) + std::string("KELVO", 6));
        // A SOCKS4 reply has eight bytes: a zero, the code, then port and address, left zero here.
        // The brace list keeps the zero bytes, which a plain C string would end at.
        ASSERT_TRUE(
            SendAllBytes(accepted.get(), std::string{'\0', static_cast<char>(c.Code), 0, 0, 0, 0, 0, 0}));
        ASSERT_TRUE(WaitUntil([&] {
            std::lock_guard guard(lock_);
            return !results_.empty();
        })) << int(c.Code);
        ReapConnectThreads();
        std::unique_ptr<TWSAConnectResult> r;
        {
            // Emptying results_ makes the next round's wait see only a new result. The result is
            // moved out so that it can be checked and destroyed without the lock.
            std::lock_guard guard(lock_);
            r = std::move(results_.front());
            results_.clear();
        }
        EXPECT_EQ(r->Error, c.Error) << int(c.Code);
        EXPECT_EQ(r->Failed, c.Error != 0) << int(c.Code);
        EXPECT_EQ(r->Port != nullptr, c.Error == 0) << int(c.Code);
        // The one outgoing slot is back for the next attempt.
        r.reset();
        ASSERT_TRUE(WaitUntil([&] { return FreeOutSlots == 1; })) << int(c.Code);
    }
}

TEST_F(SockPeersTest, BinkdCallingABusyBinkpListenerGetsMBsy) {
    if (!fs::exists(BinkdProgram)) GTEST_SKIP() << "binkd is not installed";
    const uint16_t binkp = FreeTcpPort();
    ASSERT_TRUE(StartupDaemon({}, {}, Ports({binkp}), 1, 0));
    // This connection takes the only incoming slot. The wait makes sure that the daemon has
    // counted it before binkd calls; otherwise binkd might get the slot.
    plat::UniqueFd held = ConnectLoopback(binkp);
    ASSERT_TRUE(WaitUntil([&] { return IncomingCount() == 1; }));

    TempDir dir;
    for (const char* sub : {"outb", "inb", "inb-ns", "log"}) fs::create_directories(dir / sub);
    // The node line leads 2:5020/1 to the port of the busy daemon, and the -P argument below names
    // the same node.
    WriteText(dir / "b.cfg", "domain fidonet " + dir / "outb" +
                                 " 2\n"
                                 "address 2:5020/2@fidonet\n"
                                 "sysname \"Node B\"\nlocation \"Loopback\"\nsysop \"Test B\"\n"
                                 "nodeinfo 115200,TCP,BINKP\n"
                                 "log " +
                                 dir / "log/binkd.log" +
                                 "\nloglevel 6\nconlog 0\n"
                                 "inbound " +
                                 dir / "inb" + "\ninbound-nonsecure " + dir / "inb-ns" +
                                 "\n"
                                 "pid-file " +
                                 dir / "binkd.pid" +
                                 "\n"
                                 "node 2:5020/1@fidonet 127.0.0.1:" +
                                 std::to_string(binkp) + " secret\n");
    ChildProcess caller({BinkdProgram, "-p", "-P", "2:5020/1", dir / "b.cfg"});
    caller.WaitExit(std::chrono::seconds(30));
    // Read after the wait for the exit, so that a finished binkd has written its whole log.
    const std::string log = TestFileText(dir / "log/binkd.log");
    EXPECT_NE(log.find("got M_BSY"), std::string::npos) << log;
    EXPECT_NE(log.find("Too many servers are running"), std::string::npos) << log;
}

} // namespace
