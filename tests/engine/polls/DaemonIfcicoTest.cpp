// ifcico calls the running daemon on its raw EMSI port (-t0): the listener hands the connection
// to a TCP/IP line, EMSI checks the password, and the session moves a file each way, ifcico's into
// the secure inbound.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/Mailer.h"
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
    const std::string theirs = std::string(40000, 'i') + "their end\n";
    std::ofstream(Below("ifc", "fromifcico.txt"), std::ios::binary) << theirs;
    std::ofstream(Below("ifc", "outb/139c0002.flo"), std::ios::binary)
        << Below("ifc", "fromifcico.txt") << "\n";
    const std::string ours = std::string(30000, 'k') + "our end\n";
    std::ofstream(Home("fromkelvo.txt"), std::ios::binary) << ours;
    std::ofstream(Home("outb/139c0001.flo"), std::ios::binary) << Home("fromkelvo.txt") << "\r\n";
    ASSERT_TRUE(RunDaemon());
    // The listener listens from its thread's first step; the probe that waits for it is a call
    // of its own, which ends at once.
    ASSERT_TRUE(ConnectWhenListening(rawPort_).valid()) << OurLogs();
    ChildProcess ifcico(
        {Ifcico, "-I", cfg, "-a", "127.0.0.1:" + std::to_string(rawPort_), "-t0", "f2.n5020.z2"});
    EXPECT_EQ(ifcico.WaitExit(std::chrono::seconds(60)), 0) << IfcicoLog() << OurLogs();
    ASSERT_TRUE(Arrives(Home("secin"), theirs)) << OurLogs() << IfcicoLog();
    EXPECT_TRUE(DirectoryFiles(Home("in")).empty());
    bool sent = false;
    for (const auto& [name, content] : DirectoryFiles(Below("ifc", "pinb"))) sent = sent || content == ours;
    EXPECT_TRUE(sent) << IfcicoLog();
    EXPECT_FALSE(fs::exists(Home("outb/139c0001.flo")));
    const std::string log = OurLogs();
    EXPECT_NE(log.find("CONNECT From 127.0.0.1"), std::string::npos) << log;
    EXPECT_NE(log.find("Password-protected session"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret"), std::string::npos) << log;
}

} // namespace
