// Our view of the outbound against programs that share it: crashmail's reader lists what our scan
// lists, binkd sends what our flow lists name and honours their prefixes, and busy flags keep
// each side away from a node the other holds.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>

#include <sys/socket.h>
#include <unistd.h>

#include "engine/outbound/OutStatus.h"
#include "tests/engine/OutboundFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/WaitFor.h"

namespace {

bool Installed(const char* program) {
    return access(program, X_OK) == 0;
}

// stdout of a command line whose arguments are our own temporary paths, quoted for sh.
std::string Capture(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& a : argv) line += "'" + a + "' ";
    std::string out;
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    pclose(pipe);
    return out;
}

// A BinkP command frame: two length bytes with the command bit, the command, its text.
std::string BinkpCommand(uint8_t command, const std::string& text) {
    size_t size = text.size() + 1;
    std::string frame;
    frame += static_cast<char>(0x80 | (size >> 8));
    frame += static_cast<char>(size & 0xFF);
    frame += static_cast<char>(command);
    return frame + text;
}

// Answers a call as 2:5020/1 as far as the password, then stays silent: the caller's session,
// and the busy flag it made once the session began, stay open.
bool AnswerAndHang(int fd) {
    constexpr uint8_t MNul = 0, MAdr = 1, MOk = 4;
    if (!SendAllBytes(fd, BinkpCommand(MNul, "SYS Silent") + BinkpCommand(MAdr, "2:5020/1@fidonet")))
        return false;
    std::string seen;
    bool gotPassword = WaitUntil(
        [&] {
            char buf[512];
            ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) seen.append(buf, static_cast<size_t>(n));
            return seen.find("secret") != std::string::npos;
        },
        std::chrono::seconds(20));
    return gotPassword && SendAllBytes(fd, BinkpCommand(MOk, "secure"));
}

class OutboundPeers : public OutboundTest {
protected:
    // A binkd node: 2:5020/1 ("a") answers, 2:5020/2 ("b") calls, b's outbound being ours.
    std::string BinkdConfig(const std::string& side, const std::string& addr, uint16_t listen,
                            const std::string& other, uint16_t otherPort) {
        std::string base = Path(side);
        for (const char* d : {"log", "inb", "inb-ns"}) std::filesystem::create_directories(base + "/" + d);
        std::string outb = side == "b" ? Root() : base + "/outb";
        std::filesystem::create_directories(outb);
        std::string cfg = base + ".cfg";
        std::ofstream(cfg) << "domain fidonet " << outb << " 2\n"
                           << "address " << addr << "@fidonet\nsysname \"Node\"\nlocation \"Loopback\"\n"
                           << "sysop \"Test\"\nnodeinfo 115200,TCP,BINKP\nlog " << base << "/log/binkd.log\n"
                           << "loglevel 6\nconlog 0\niport " << listen << "\noport " << listen
                           << "\nlisten 127.0.0.1:" << listen << "\ninbound " << base
                           << "/inb\ninbound-nonsecure " << base << "/inb-ns\n"
                           << "pid-file " << base << "/binkd.pid\nnode " << other
                           << "@fidonet -nr 127.0.0.1:" << otherPort << " secret\n";
        return cfg;
    }
    std::string Log(const std::string& side) const { return TestFileText(Path(side + "/log/binkd.log")); }
};

TEST_F(OutboundPeers, CrashmailListsWhatOurScanLists) {
    if (!Installed("/usr/bin/crashwrite") || !Installed("/usr/bin/crashlistout"))
        GTEST_SKIP() << "crashmail is not installed (crashwrite, crashlistout)";
    Write("msg.txt", "hello\r\n");
    std::filesystem::create_directories(Path("pk"));
    Capture({"/usr/bin/crashwrite",
             "DIR",
             Path("pk"),
             "FROMNAME",
             "Test B",
             "FROMADDR",
             "2:5020/2",
             "TONAME",
             "Test A",
             "TOADDR",
             "2:5020/1",
             "SUBJECT",
             "Test",
             "TEXT",
             Path("msg.txt"),
             "PKTFROMADDR",
             "2:5020/2",
             "PKTTOADDR",
             "2:5020/1",
             "PASSWORD",
             "secret"});
    std::string packet;
    for (const auto& e : std::filesystem::directory_iterator(Path("pk"))) packet = TestFileText(e.path());
    ASSERT_FALSE(packet.empty()) << "crashwrite wrote no packet";
    Write("files/a.zip", "aaaa");
    for (const char* rel : {"outb/139c0001.cut", "outb/139C0002.OUT", "outb/139c0001.pnt/0000000a.hut",
                            "outb.003/00010001.dut"})
        Write(rel, packet);
    const std::string line = Path("files/a.zip") + "\r\n";
    Write("outb/139c0001.flo", line);
    Write("outb/139C0003.HLO", "^" + line);
    Write("outb/139c0003.clo", "#" + line);
    Write("outb/139c0004.req", "files\r\n");
    Write("outb.003/00010002.dlo", line);

    std::set<std::pair<std::string, std::string>> theirs, ours;
    std::regex row("^(Crash|Direct|Normal|Hold|Request)\\s+(\\S+)\\s.*$");
    for (auto [dir, zone] : {std::pair<std::string, std::string>{Root(), "2"}, {Path("outb.003"), "3"}}) {
        std::string listing = Capture({"/usr/bin/crashlistout", dir, "ZONE", zone});
        std::istringstream in(listing);
        for (std::string text; std::getline(in, text);) {
            std::smatch m;
            if (std::regex_match(text, m, row)) theirs.emplace(m[1], m[2]);
        }
    }
    std::unique_ptr<TOutNodeColl> nodes = Out().GetOutColl(false);
    ASSERT_TRUE(nodes);
    for (int64_t i = 0; i < nodes->Count(); ++i) {
        const TOutNode& n = *nodes->At(i);
        TFidoAddress a = n.Address;
        std::string addr =
            Format("%d:%d/%d", a.Zone, a.Net, a.Node) + (a.Point ? Format(".%d", a.Point) : "");
        for (int32_t code = OutCrashPkt; code <= OutRequest; ++code) {
            if (!((n.Status16 >> code) & 1) || code == OutRequestFlo) continue;
            ours.emplace(code == OutRequest ? "Request" : OutFileStatusText(code), addr);
        }
    }
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(theirs.size(), 9u);
}

TEST_F(OutboundPeers, BinkdSendsOurFlowListAndHonoursItsPrefixes) {
    if (!Installed("/usr/sbin/binkd")) GTEST_SKIP() << "binkd is not installed";
    uint16_t portA = FreeTcpPort();
    std::string cfgA = BinkdConfig("a", "2:5020/1", portA, "2:5020/2", 1);
    std::string cfgB = BinkdConfig("b", "2:5020/2", FreeTcpPort(), "2:5020/1", portA);
    Write("files/kill.txt", "kill me");
    Write("files/trunc.txt", "truncate me");
    Write("files/keep.txt", "keep me");
    TStringColl kill, trunc, keep;
    kill.Add(Path("files/kill.txt"));
    trunc.Add(Path("files/trunc.txt"));
    keep.Add(Path("files/keep.txt"));
    ASSERT_TRUE(Out().AddToFlowList(Addr(2, 5020, 1), kill, OutActKill, OutNormalFlo));
    ASSERT_TRUE(Out().AddToFlowList(Addr(2, 5020, 1), trunc, OutActTrunc, OutNormalFlo));
    ASSERT_TRUE(Out().AddToFlowList(Addr(2, 5020, 1), keep, OutActNone, OutNormalFlo));

    ChildProcess a({"/usr/sbin/binkd", "-s", "-q", cfgA});
    ASSERT_TRUE(WaitUntil([&] { return Log("a").find("listen on") != std::string::npos; })) << Log("a");
    ChildProcess b({"/usr/sbin/binkd", "-p", "-q", cfgB});
    ASSERT_EQ(b.WaitExit(std::chrono::seconds(60)), 0) << Log("b");
    EXPECT_EQ(TestFileText(Path("a/inb/kill.txt")), "kill me");
    EXPECT_EQ(TestFileText(Path("a/inb/trunc.txt")), "truncate me");
    EXPECT_EQ(TestFileText(Path("a/inb/keep.txt")), "keep me");
    EXPECT_FALSE(Exists("files/kill.txt"));
    EXPECT_EQ(std::filesystem::file_size(Path("files/trunc.txt")), 0u);
    EXPECT_EQ(TestFileText(Path("files/keep.txt")), "keep me");
    Out().MarkDirty();
    EXPECT_EQ(Out().GetOutColl(false), nullptr);
}

TEST_F(OutboundPeers, ABusyFlagOfEitherSideKeepsTheOtherOut) {
    if (!Installed("/usr/sbin/binkd")) GTEST_SKIP() << "binkd is not installed";
    // A "node" that accepts the call and never answers keeps binkd's session, and its flag, open.
    TLoopbackListener silent;
    uint16_t portA = FreeTcpPort();
    std::string cfgA = BinkdConfig("a", "2:5020/1", portA, "2:5020/2", 1);
    std::string cfgSilent = BinkdConfig("b", "2:5020/2", FreeTcpPort(), "2:5020/1", silent.Port());
    {
        ChildProcess b({"/usr/sbin/binkd", "-p", "-P", "2:5020/1", "-q", cfgSilent});
        plat::UniqueFd call = silent.Accept(30000);
        ASSERT_TRUE(call.valid()) << Log("b");
        ASSERT_TRUE(AnswerAndHang(call.get())) << Log("b");
        ASSERT_TRUE(WaitUntil([&] {
            return FindOutboundFile(Out().Paths(), Addr(2, 5020, 1), OutBusy).has_value();
        })) << Log("b");
        bool held = true;
        EXPECT_FALSE(Out().LockNode(Addr(2, 5020, 1), held));
        EXPECT_FALSE(held);
        b.Signal(SIGTERM);
        ASSERT_TRUE(b.WaitExit(std::chrono::seconds(20)));
    }
    ASSERT_TRUE(WaitUntil([&] { return !FindOutboundFile(Out().Paths(), Addr(2, 5020, 1), OutBusy); }));

    // Now ours: binkd finds the node busy and does not call it.
    std::filesystem::remove(Path("b/log/binkd.log"));
    std::string cfgB = BinkdConfig("b", "2:5020/2", FreeTcpPort(), "2:5020/1", portA);
    Write("files/held.txt", "held back");
    TStringColl names;
    names.Add(Path("files/held.txt"));
    ASSERT_TRUE(Out().AddToFlowList(Addr(2, 5020, 1), names, OutActKill, OutCrashFlo));
    // The failed attempt above is remembered for five seconds.
    TickCounter += 6 * 20;
    ASSERT_TRUE(Out().TryLockNode(Addr(2, 5020, 1)));
    ChildProcess a({"/usr/sbin/binkd", "-s", "-q", cfgA});
    ASSERT_TRUE(WaitUntil([&] { return Log("a").find("listen on") != std::string::npos; })) << Log("a");
    ChildProcess b({"/usr/sbin/binkd", "-p", "-P", "2:5020/1", "-q", cfgB});
    ASSERT_EQ(b.WaitExit(std::chrono::seconds(60)), 0) << Log("b");
    EXPECT_FALSE(Exists("a/inb/held.txt"));
    EXPECT_EQ(TestFileText(Path("files/held.txt")), "held back");
    EXPECT_EQ(Log("a").find("incoming from"), std::string::npos) << Log("a");
    // binkd skips a busy node without a word; once our flag is gone the same poll sends the file.
    Out().UnlockNode(Addr(2, 5020, 1));
    ChildProcess again({"/usr/sbin/binkd", "-p", "-P", "2:5020/1", "-q", cfgB});
    ASSERT_EQ(again.WaitExit(std::chrono::seconds(60)), 0) << Log("b");
    EXPECT_EQ(TestFileText(Path("a/inb/held.txt")), "held back");
    EXPECT_FALSE(Exists("files/held.txt"));
}

// binkd holds its call flag (".csy") from its connect until the address exchange, before any
// busy flag of its own: a poll of ours must wait for that node meanwhile.
TEST_F(OutboundPeers, BinkdsCallFlagKeepsUsOutWhileItCalls) {
    if (!Installed("/usr/sbin/binkd")) GTEST_SKIP() << "binkd is not installed";
    // A "node" that accepts the call and never speaks keeps binkd before its address exchange.
    TLoopbackListener silent;
    std::string cfg = BinkdConfig("b", "2:5020/2", FreeTcpPort(), "2:5020/1", silent.Port());
    // binkd's flag is as old as the wall clock says: our outbound goes by it too.
    TOutboundSettings settings;
    settings.Paths = {Root(), 2};
    outbound_ = std::make_unique<TOutbound>(std::move(settings));
    ChildProcess b({"/usr/sbin/binkd", "-p", "-P", "2:5020/1", "-q", cfg});
    plat::UniqueFd call = silent.Accept(30000);
    ASSERT_TRUE(call.valid()) << Log("b");
    ASSERT_TRUE(WaitUntil([&] { return Exists("outb/139c0001.csy"); })) << Log("b");
    EXPECT_FALSE(FindOutboundFile(Out().Paths(), Addr(2, 5020, 1), OutBusy).has_value());
    bool held = true;
    EXPECT_FALSE(Out().LockNode(Addr(2, 5020, 1), held));
    EXPECT_FALSE(held);
    EXPECT_FALSE(FindOutboundFile(Out().Paths(), Addr(2, 5020, 1), OutBusy).has_value());
    // Another node is free all the while.
    EXPECT_TRUE(Out().TryLockNode(Addr(2, 5020, 3)));
    Out().UnlockNode(Addr(2, 5020, 3));

    // The call ends: binkd's session gives up and takes its flag away.
    call.reset();
    ASSERT_TRUE(WaitUntil([&] { return !Exists("outb/139c0001.csy"); })) << Log("b");
    b.Signal(SIGTERM);
    ASSERT_TRUE(b.WaitExit(std::chrono::seconds(20)));
    TickCounter += 6 * 20;
    EXPECT_TRUE(Out().LockNode(Addr(2, 5020, 1), held));
    Out().UnlockNode(Addr(2, 5020, 1));
}

} // namespace
