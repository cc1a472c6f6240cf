// ifcico and the running daemon over raw EMSI (ifcico's -t0): ifcico calling the daemon's raw
// EMSI port gets a TCP/IP line whose EMSI checks the password, and the daemon calling ifcico for
// crash mail (an IP way with the IFC flag) ends the poll; each session moves a file each way,
// ifcico's into the secure inbound.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/Mailer.h"
#include "engine/polls/FidoPolls.h"
#include "tests/engine/polls/DaemonFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/WaitFor.h"
#include "tests/tools/BinkdNode.h"

namespace fs = std::filesystem;

namespace {

const std::string Ifcico = "/usr/lib/ifmail/ifcico";
const std::string Ifindex = "/usr/lib/ifmail/ifindex";
const TFidoAddress IfcicoNode{2, 5020, 1, 0};

// Something listens on the port, on loopback or on every address (a look at the kernel's socket
// table, which makes no connection).
bool ListeningOn(uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    const std::string loopback = Format("0100007F:%04X", port);
    const std::string any = Format("00000000:%04X", port);
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, address, remote, state;
        fields >> slot >> address >> remote >> state;
        if ((address == loopback || address == any) && state == "0A") return true;
    }
    return false;
}

class DaemonIfcicoTest : public DaemonStationTest {
protected:
    void SetUp() override {
        DaemonStationTest::SetUp();
        if (!fs::exists(Ifcico)) GTEST_SKIP() << "ifcico (package ifcico) is not installed";
        // As the program's start does: the session parts, and the line input read for the handshake.
        InstallSessionParts();
        InstallModemControl();
        ListenOn(std::to_string(rawPort_), "", "");
    }

    // ifcico as 2:5020/1 with our password, sending what its outbound holds for us.
    std::string IfcicoConfig(const std::string& password) {
        const std::string root = Below("ifc", "");
        for (const char* sub : {"inb", "pinb", "outb", "nl", "log"}) fs::create_directories(root + "/" + sub);
        std::ofstream(root + "/nl/nodelist")
            << ";A loopback\r\nZone,2,Zone,Loop,Sysop,-Unpublished-,300,XA\r\n"
               "Host,5020,Net,Loop,Sysop,-Unpublished-,300,XA\r\n"
               ",1,Ifcico,Loop,Test_A,-Unpublished-,300,XA\r\n"
               ",2,Kelvo,Loop,Test_B,-Unpublished-,300,XA\r\n";
        const std::string cfg = root + "/ifcico.cfg";
        std::ofstream out(cfg);
        out << "logfile " << root << "/log/iflog\ndebugfile " << root << "/log/ifdebug\nverbose 0\n"
            << "address 2:5020/1\ninbound " << root << "/inb\nlistinbound " << root << "/inb\nprotinbound "
            << root << "/pinb\noutbound " << root << "/outb\nnodelist " << root << "/nl/nodelist\n"
            << "password 2:5020/2 " << password << "\n"
            << "options (time Any0000-2359) NoHold\nName Ifcico station\nLocation Loopback\n"
            << "SysOp Ifcico Sysop\nPhone -Unpublished-\nSpeed 115200\nFlags XA\n";
        out.close();
        ChildProcess index({Ifindex, "-I", cfg});
        EXPECT_EQ(index.WaitExit(), 0);
        return cfg;
    }
    std::string IfcicoLog() { return TestFileText(Below("ifc", "log/iflog")); }
    // A file each way: ifcico's for us, ours for it (crash when asked); what each holds.
    std::pair<std::string, std::string> FilesBothWays(const std::string& ourFlow) {
        const std::string theirs = std::string(40000, 'i') + "their end\n";
        std::ofstream(Below("ifc", "fromifcico.txt"), std::ios::binary) << theirs;
        std::ofstream(Below("ifc", "outb/139c0002.flo"), std::ios::binary)
            << Below("ifc", "fromifcico.txt") << "\n";
        const std::string ours = std::string(30000, 'k') + "our end\n";
        std::ofstream(Home("fromkelvo.txt"), std::ios::binary) << ours;
        std::ofstream(Home("outb/" + ourFlow), std::ios::binary) << Home("fromkelvo.txt") << "\r\n";
        return {theirs, ours};
    }
    bool IfcicoGot(const std::string& content) {
        for (const auto& [name, bytes] : DirectoryFiles(Below("ifc", "pinb")))
            if (bytes == content) return true;
        return false;
    }
    // The logs of the daemon and of its TCP/IP lines.
    std::string OurLogs() {
        std::string text = DaemonLogText();
        for (const auto& [name, content] : DirectoryFiles(Logs()))
            if (name.starts_with("IP_")) text += content;
        return text;
    }

    uint16_t rawPort_ = FreeTcpPort();
};

TEST_F(DaemonIfcicoTest, IfcicoCallingTheRawEmsiPortDeliversItsFileAndTakesOurs) {
    AddPassword(IfcicoNode, "secret");
    const std::string cfg = IfcicoConfig("secret");
    auto [theirs, ours] = FilesBothWays("139c0001.flo");
    ASSERT_TRUE(RunDaemon());
    // The listener listens from its thread's first step.
    ASSERT_TRUE(WaitUntil([&] { return ListeningOn(rawPort_); })) << OurLogs();
    ChildProcess ifcico(
        {Ifcico, "-I", cfg, "-a", "127.0.0.1:" + std::to_string(rawPort_), "-t0", "f2.n5020.z2"});
    EXPECT_EQ(ifcico.WaitExit(std::chrono::seconds(60)), 0) << IfcicoLog() << OurLogs();
    ASSERT_TRUE(Arrives(Home("secin"), theirs)) << OurLogs() << IfcicoLog();
    EXPECT_TRUE(DirectoryFiles(Home("in")).empty());
    EXPECT_TRUE(IfcicoGot(ours)) << IfcicoLog();
    EXPECT_FALSE(fs::exists(Home("outb/139c0001.flo")));
    const std::string log = OurLogs();
    EXPECT_NE(log.find("CONNECT From 127.0.0.1"), std::string::npos) << log;
    EXPECT_NE(log.find("Password-protected session"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret"), std::string::npos) << log;
}

TEST_F(DaemonIfcicoTest, DaemonCallsIfcicoForCrashMailOverRawEmsiAndEndsThePoll) {
    AddPassword(IfcicoNode, "secret");
    const std::string cfg = IfcicoConfig("secret");
    auto [theirs, ours] = FilesBothWays("139c0001.clo");
    const uint16_t port = FreeTcpPort();
    // ifcico answers behind socat, one call.
    ChildProcess answer({"/usr/bin/socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
                         "EXEC:\"" + Ifcico + " -I " + cfg + "\",nofork"});
    ASSERT_TRUE(WaitUntil([&] { return ListeningOn(port); }));
    IpOverride(IfcicoNode, Format("127.0.0.1:%d,CM,IFC", port));
    ASSERT_TRUE(RunDaemon());
    ASSERT_TRUE(WaitUntil([&] { return PollsLogText().find("-Poll/OK  2:5020/1") != std::string::npos; },
                          std::chrono::seconds(60)))
        << PollsLogText() << OurLogs() << IfcicoLog();
    const std::string polls = PollsLogText();
    EXPECT_NE(polls.find(Format("+Poll/Outb  2:5020/1  (127.0.0.1:%d,CM,IFC)", port)), std::string::npos)
        << polls;
    EXPECT_NE(polls.find("2:5020/1 - session complete"), std::string::npos) << polls;
    EXPECT_TRUE(TestFileText(Home("secin/fromifcico.txt")) == theirs) << OurLogs();
    EXPECT_TRUE(IfcicoGot(ours)) << IfcicoLog();
    EXPECT_FALSE(fs::exists(Home("outb/139c0001.clo")));
    EXPECT_EQ(FidoPolls()->Count(), 0);
    const std::string log = OurLogs();
    EXPECT_NE(log.find(Format("CONNECT To 127.0.0.1 #%d (2:5020/1)", port)), std::string::npos) << log;
    EXPECT_NE(log.find("Password-protected session"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret"), std::string::npos) << log;
}

} // namespace
