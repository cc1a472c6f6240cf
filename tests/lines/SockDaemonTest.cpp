/*
 * These tests run the daemon against real loopback sockets and check how it shares out its slots:
 * who gets one, what a refused caller reads, and when a slot comes back. An incoming slot stays
 * taken as long as the fixture's incoming_ holds the line, so clearing that vector is how a test
 * ends its sessions. Outgoing attempts go through the fixture's Connect and are judged by the
 * result they carry. The last tests need no daemon and check error texts, traffic sums and SOCKS4
 * bytes directly.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "config/ini/MemVorIni.h"
#include "lines/BinkpCommand.h"
#include "lines/SockListen.h"
#include "lines/xSock.h"
#include "platform/DescriptorLimit.h"
#include "platform/Sockets.h"
#include "tests/lines/SockDaemonFixture.h"
#include "tests/support/Holds.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/OpenDescriptors.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"
#include "tests/support/ports/PortReads.h"

namespace {

using SockDaemonTest = SockDaemonFixture;

TEST_F(SockDaemonTest, CallsBeyondTheSlotsGetTheBusyAnswerOfTheirListener) {
    const uint16_t raw = FreeTcpPort(), telnet = FreeTcpPort(), binkp = FreeTcpPort();
    // The port lists are raw, telnet and binkp in that order, then come the incoming and the
    // outgoing slots: here one call can be taken and none made.
    ASSERT_TRUE(StartupDaemon(Ports({raw}), Ports({telnet}), Ports({binkp}), 1, 0));
    ASSERT_EQ(ListenerCount(), 3);

    plat::UniqueFd held = ConnectLoopback(raw);
    ASSERT_TRUE(WaitUntil([&] { return IncomingCount() == 1; }));
    {
        std::lock_guard guard(lock_);
        EXPECT_EQ(incoming_[0]->Typ, CoreRawEmsi);
        EXPECT_EQ(incoming_[0]->TcpPort, raw);
        EXPECT_TRUE(incoming_[0]->Port->Incoming());
        EXPECT_EQ(incoming_[0]->Port->RemoteAddr(), "127.0.0.1");
    }
    EXPECT_EQ(FreeInSlots, 0);

    struct Case {
        uint16_t Port;
        std::string Answer;
    };
    // The one slot is still held, so all three callers are refused. Raw and telnet callers get
    // plain text, a binkp caller gets a busy command in its own protocol.
    const Case cases[] = {
        {raw, "BUSY\r"},
        {telnet, "BUSY\r"},
        {binkp, MakeBinkpCommand(TBinkpCmd::M_BSY, "Too many servers are running")},
    };
    for (const Case& c : cases) {
        plat::UniqueFd caller = ConnectLoopback(c.Port);
        ASSERT_TRUE(caller.valid());
        EXPECT_EQ(ReadExactly(caller.get(), c.Answer.size()), c.Answer) << c.Port;
        // Timed from the moment the answer has been read: the close must follow after at least 300
        // ms, but within the 3000 ms allowed below.
        const auto answered = std::chrono::steady_clock::now();
        EXPECT_TRUE(ClosedWithin(caller.get(), 3000)) << c.Port;
        // The close waits for the answer to be read; not for ever.
        EXPECT_GE(std::chrono::steady_clock::now() - answered, std::chrono::milliseconds(300)) << c.Port;
    }
    EXPECT_EQ(IncomingCount(), 1u);

    // The session ends: its slot takes the next call.
    {
        std::lock_guard guard(lock_);
        incoming_.clear();
    }
    // Read without waiting: destroying the line gives its slot back before clear() returns.
    EXPECT_EQ(FreeInSlots, 1);
    plat::UniqueFd next = ConnectLoopback(telnet);
    ASSERT_TRUE(WaitUntil([&] { return IncomingCount() == 1; }));
    // A telnet caller that is taken reads the option offer first, where the refused one above read
    // the busy text at once.
    EXPECT_EQ(ReadExactly(next.get(), TelnetOfferBytes.size()), std::string(TelnetOfferBytes));
}

// A caller socket from the given loopback address.
plat::UniqueFd ConnectFrom(const char* from, uint16_t port) {
    // Binding before connecting sets the source address the daemon sees; the local port stays 0,
    // so the system picks a free one. If either call fails, the returned descriptor is invalid.
    plat::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd.get(), reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0)
        fd.reset();
    return fd;
}

TEST_F(SockDaemonTest, OneAddressHoldsAtMostHalfTheIncomingSlotsExceptTheStationsOwn) {
    const uint16_t raw = FreeTcpPort();
    ASSERT_TRUE(StartupDaemon(Ports({raw}), {}, {}, 5, 0));
    // Half of 5 slots, rounded down.
    EXPECT_EQ(PeerSlotShare(), 2);
    struct Case {
        const char* From;
        bool Taken;
    };
    // The third call is refused with only 2 of 5 slots taken, so it is the share that refuses it
    // and not a full house. The three calls after it bring the total to 2 + 1 + 2 = 5.
    const Case cases[] = {{"127.0.0.2", true}, {"127.0.0.2", true}, {"127.0.0.2", false},
                          {"127.0.0.3", true}, {"127.0.0.1", true}, {"127.0.0.1", true}};
    std::vector<plat::UniqueFd> held;
    size_t taken = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.From);
        held.push_back(ConnectFrom(c.From, raw));
        ASSERT_TRUE(held.back().valid());
        if (c.Taken) {
            ++taken;
            // Each call must be counted before the next one is made, otherwise the order in which
            // slots are taken would be open.
            EXPECT_TRUE(WaitUntil([&] { return IncomingCount() == taken; }));
        } else {
            EXPECT_EQ(ReadExactly(held.back().get(), 5), "BUSY\r");
        }
    }
    EXPECT_TRUE(Holds(Log(), "127.0.0.2 holds 2 of the incoming slots, its share - call on port")) << Log();
    // The sessions end: the address may take its share again.
    {
        std::lock_guard guard(lock_);
        incoming_.clear();
    }
    plat::UniqueFd again = ConnectFrom("127.0.0.2", raw);
    EXPECT_TRUE(WaitUntil([&] { return IncomingCount() == 1; })) << FreeInSlots << Log();
}

TEST_F(SockDaemonTest, ACallWithoutTheDescriptorsOfASessionIsAnsweredBusyAndNothingEnds) {
    const uint16_t raw = FreeTcpPort();
    ASSERT_TRUE(StartupDaemon(Ports({raw}), {}, {}, 3, 0));
    struct Case {
        // Descriptors left under the limit once the caller's socket is made.
        int Left;
        const char* Logged;
    };
    // With half a session's descriptors left the call can be accepted but not served; with none
    // left even accepting it fails. The caller must read the same answer both times, and only the
    // log tells the two apart.
    const Case cases[] = {{SessionDescriptors / 2, "descriptors free - call from 127.0.0.1 on port"},
                          {0, "Out of descriptors - call from 127.0.0.1 on port"}};
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Logged);
        rlimit low = saved;
        // Only the soft limit is lowered, so it can be raised again afterwards without privileges.
        // Setting it just above the present use keeps the number of fillers small.
        low.rlim_cur = static_cast<rlim_t>(OpenDescriptors() + SessionDescriptors);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
        // Every descriptor under the limit taken, then those for the caller's socket and the
        // case given back.
        std::vector<plat::UniqueFd> filler;
        for (plat::UniqueFd fd = plat::OpenSpareDescriptor(); fd.valid(); fd = plat::OpenSpareDescriptor())
            filler.push_back(std::move(fd));
        // Shrinking the vector closes the descriptors at its end. For Left = 0 one is closed,
        // which the caller's socket then takes, leaving the daemon none.
        filler.resize(filler.size() - static_cast<size_t>(c.Left + 1));
        plat::UniqueFd caller = ConnectLoopback(raw);
        // The outcome is gathered into locals and checked only after the limit is restored, so
        // that a failed check neither runs short of descriptors itself nor leaves the low limit to
        // later tests.
        const std::string answer = caller.valid() ? ReadExactly(caller.get(), 5) : std::string();
        const bool closed = caller.valid() && ClosedWithin(caller.get(), 3000);
        const bool logged = WaitUntil([&] { return Holds(Log(), c.Logged); });
        filler.clear();
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
        EXPECT_EQ(answer, "BUSY\r");
        EXPECT_TRUE(closed);
        EXPECT_TRUE(logged) << Log();
    }
    EXPECT_EQ(IncomingCount(), 0u);
    EXPECT_EQ(FreeInSlots, 3);
    // The listener runs on.
    plat::UniqueFd next = ConnectLoopback(raw);
    EXPECT_TRUE(WaitUntil([&] { return IncomingCount() == 1; }));
}

TEST_F(SockDaemonTest, AConnectionThatNobodyTakesIsClosedAndItsSlotReturned) {
    // Set before the daemon starts, so that no call can reach the consumer while it still keeps
    // lines.
    takeIncoming_ = false;
    const uint16_t raw = FreeTcpPort();
    ASSERT_TRUE(StartupDaemon(Ports({raw}), {}, {}, 2, 0));
    plat::UniqueFd caller = ConnectLoopback(raw);
    EXPECT_TRUE(ClosedWithin(caller.get(), 5000));
    EXPECT_TRUE(WaitUntil([] { return FreeInSlots == 2; }));
}

TEST_F(SockDaemonTest, APortThatIsTakenIsLoggedWithItsReason) {
    TLoopbackListener taken;
    const uint16_t free = FreeTcpPort();
    // One port that cannot be bound does not stop the start: the other port still gets its
    // listener.
    ASSERT_TRUE(StartupDaemon(Ports({taken.Port(), free}), {}, {}, 1, 0));
    EXPECT_EQ(ListenerCount(), 1);
    EXPECT_NE(Log().find("WSAEADDRINUSE"), std::string::npos) << Log();
}

TEST_F(SockDaemonTest, RefusedPortListsAreLoggedAndTheDaemonStaysDown) {
    // Zero is below the range, 70000 above it, and the last is no number. One bad entry refuses
    // the whole list, even after the good 24554.
    for (const char* list : {"0", "24554 70000", "binkp"}) {
        EXPECT_FALSE(StartupDaemonWithPortLists("", "", list, 1, 1)) << list;
        EXPECT_FALSE(DaemonStarted());
        EXPECT_NE(Log().find("is no port number of 1..65535"), std::string::npos) << list;
    }
    // Empty lists are valid: a daemon may run without listening, for outgoing calls alone.
    EXPECT_TRUE(StartupDaemonWithPortLists("", "", "", 1, 1));
}

TEST_F(SockDaemonTest, HostTextsConnectByAddressAndByName) {
    ASSERT_TRUE(StartupDaemon({}, {}, {}, 0, 4));
    TLoopbackListener target;
    const std::string port = std::to_string(target.Port());
    // Three spellings of the same target: stars for dots with an underscore before the port, a
    // quoted name, and the plain form. All must end at the same address.
    for (const std::string& host : {"127*0*0*1_" + port, "\"localhost\":" + port, "127.0.0.1:" + port}) {
        auto r = Connect(host, target.Port());
        ASSERT_TRUE(r) << host;
        EXPECT_FALSE(r->Failed) << host << " " << r->Error;
        EXPECT_EQ(r->Error, 0) << host;
        // The address keeps its network byte order: the bytes 7F 00 00 01 read as a little-endian
        // number give 0x0100007F.
        EXPECT_EQ(r->IpAddress, 0x0100007Fu) << host;
        ASSERT_TRUE(r->Port) << host;
        EXPECT_EQ(r->Port->RemoteAddr(), "127.0.0.1");
        EXPECT_EQ(r->Port->TcpPort(), target.Port());
        plat::UniqueFd accepted = target.Accept();
        ASSERT_TRUE(accepted.valid()) << host;
        r->Port->Write("hi", 2);
        EXPECT_EQ(ReadExactly(accepted.get(), 2), "hi");
    }
    EXPECT_EQ(FreeOutSlots, 4);
}

TEST_F(SockDaemonTest, FailedAttemptsCarryTheirSocketError) {
    ASSERT_TRUE(StartupDaemon({}, {}, {}, 0, 2));
    // The .invalid domain is reserved and never resolves, so the lookup fails on any network.
    auto unknown = Connect("\"no-such-host.invalid\":24554", 24554);
    ASSERT_TRUE(unknown);
    EXPECT_TRUE(unknown->Failed);
    EXPECT_FALSE(unknown->Port);
    EXPECT_EQ(unknown->Error, plat::WSAHOST_NOT_FOUND);
    EXPECT_EQ(WinsockErrorText(unknown->Error), "WSAHOST_NOT_FOUND");
    // All bits set means that no address was found.
    EXPECT_EQ(unknown->IpAddress, 0xFFFFFFFFu);

    const uint16_t closed = FreeTcpPort();
    auto refused = Connect("127.0.0.1", closed);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->Failed);
    EXPECT_EQ(WinsockErrorText(refused->Error), "WSAECONNREFUSED");
    // Both results are still alive here, so a failed attempt gives its slot back without waiting
    // for its result to be destroyed.
    EXPECT_EQ(FreeOutSlots, 2);
}

// Where the system refuses an unprivileged echo socket, the gate runs the ping program; without
// one on the path the attempt says so rather than passing on a meaningless system error.
TEST_F(SockDaemonTest, TheEchoGateWithoutAPingProgramSaysWhichProgramIsMissing) {
    // If this socket can be made, the system allows unprivileged echoes and the ping program would
    // not be needed.
    if (plat::UniqueFd probe(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP)); probe.valid())
        GTEST_SKIP() << "this system answers echoes without the ping program";
    TempDir noPing;
    ScopedEnv path("PATH", noPing.Path().string());
    const bool usePing = MemVorIni()->UsePing;
    UpdateMemVorIni([](TMemVorIni& v) { v.UsePing = true; });
    ASSERT_TRUE(StartupDaemon({}, {}, {}, 0, 1));
    // The target does listen, so a failure can only come from the echo gate before the connection.
    TLoopbackListener target;
    auto r = Connect("127.0.0.1", target.Port());
    // Put back before the checks on r, since a failed ASSERT returns from the test at once.
    UpdateMemVorIni([usePing](TMemVorIni& v) { v.UsePing = usePing; });
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->Failed);
    EXPECT_FALSE(r->Port);
    EXPECT_EQ(r->Error, plat::EchoProgramMissing);
    EXPECT_EQ(WinsockErrorText(r->Error),
              "The echo check could not run: no usable \"ping\" program on the path");
    EXPECT_EQ(FreeOutSlots, 1);
}

TEST(WinsockErrorTextTest, NamesTheCodesAndPrintsOthersAsSystemErrors) {
    EXPECT_EQ(WinsockErrorText(-199), "No address (A) records available");
    EXPECT_EQ(WinsockErrorText(-91), "SOCKS request rejected or failed");
    EXPECT_EQ(WinsockErrorText(10054), "WSAECONNRESET");
    EXPECT_EQ(WinsockErrorText(11004), "WSANO_DATA");
    // A small code is taken as a system errno: it is padded to five digits and followed by the
    // system's own text.
    EXPECT_EQ(WinsockErrorText(2), "SYS00002 (No such file or directory)");
    EXPECT_EQ(WinsockErrorText(plat::WsaErrorFromErrno(ECONNREFUSED)), "WSAECONNREFUSED");
    EXPECT_EQ(WinsockErrorText(plat::WsaErrorFromErrno(ETIMEDOUT)), "WSAETIMEDOUT");
}

TEST(IpMonitorTest, SumsTheLastEightSecondsNewestLast) {
    TIPMonThread monitor;
    // The counters are global, so bytes counted by earlier tests must not enter the sums.
    IpMonInputBytes = 0;
    IpMonOutputBytes = 0;
    for (uint32_t second = 1; second <= 10; ++second) {
        IpMonInputBytes += second;
        IpMonOutputBytes += 2 * second;
        // Each direct call stands for one second, so the test needs no real time.
        monitor.Step();
    }
    std::lock_guard guard(IpMonLock);
    // Seconds 3 to 10.
    EXPECT_EQ(IpMonData.InValue, 52);
    EXPECT_EQ(IpMonData.OutValue, 104);
    EXPECT_EQ(IpMonData.InHistory.back(), 52);
    // Ten steps fill the last ten entries. The oldest of them was the sum of the first second
    // alone, which is 1, and the entry before it was never written.
    EXPECT_EQ(IpMonData.InHistory[IpMonHistorySize - 10], 1);
    EXPECT_EQ(IpMonData.InHistory[IpMonHistorySize - 11], IpMonNoValue);
    EXPECT_EQ(IpMonData.OutHistory.front(), IpMonNoValue);
    monitor.WaitFor();
}

TEST(Socks4ReplyTest, ReadsTheCodeFromPiecesAndNoFurther) {
    const uint8_t granted[] = {0, 90, 0, 0, 0, 0, 0, 0, 'x'};
    TSocks4Reply reply;
    EXPECT_EQ(reply.Feed(granted, 3), 3u);
    EXPECT_FALSE(reply.Complete());
    // The reply is 8 bytes long. After the first 3 only 5 of the 6 offered are used, so the 'x'
    // stays for whoever reads the data behind the reply.
    EXPECT_EQ(reply.Feed(granted + 3, 6), 5u);
    EXPECT_TRUE(reply.Complete());
    EXPECT_EQ(reply.Result(), 0);
    for (int code : {91, 92, 93, 255}) {
        const uint8_t refused[] = {0, static_cast<uint8_t>(code), 0, 0, 0, 0, 0, 0};
        TSocks4Reply r;
        r.Feed(refused, 8);
        // Code 90 gives 0 above; a refusal gives its code negated, so 91 becomes -91, which
        // WinsockErrorText can name.
        EXPECT_EQ(r.Result(), -code);
    }
    // Minus 0 would be a grant: a reply code of 0 is a refusal.
    const uint8_t zero[] = {0, 0, 0, 0, 0, 0, 0, 0};
    TSocks4Reply r;
    r.Feed(zero, 8);
    EXPECT_EQ(r.Result(), SocksRejected);
    // Version 4, command 1, the port in network order (24554 is 0x5FEA), then the address bytes.
    // The explicit length is needed because the literal contains zero bytes.
    EXPECT_EQ(Socks4Request(0x0100007F, 24554), std::string("\x04\x01\x5F\xEA\x7F\x00\x00\x01", 8));
}

} // namespace
