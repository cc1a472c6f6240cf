// The EMSI handshake of a TCP/IP line against ifcico over loopback (raw EMSI, -t0), both roles:
// the handshake completes, addresses and passwords are checked on both sides, and whole
// sessions move files both ways with the protocol ifcico's options leave.

#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "lines/DescriptorPort.h"
#include "tests/engine/EmsiLineFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/WaitFor.h"
#include "tests/tools/BinkdNode.h"

namespace {

using enum TMailerState;

const std::string Ifcico = "/usr/lib/ifmail/ifcico";
const std::string Ifindex = "/usr/lib/ifmail/ifindex";

class EmsiIfcicoTest : public EmsiLineTest {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(Ifcico) || !std::filesystem::exists("/usr/bin/socat"))
            GTEST_SKIP() << "ifcico (package ifcico) or socat is not installed";
        EmsiLineTest::SetUp();
    }
    void TearDown() override {
        if (IsSkipped()) return;
        EmsiLineTest::TearDown();
    }

    // ifcico as 2:5020/1, holding password for us (2:5020/2).
    std::string Config(const std::string& password, const std::string& options = {}) {
        std::string root = Below("ifc", "");
        for (const char* sub : {"inb", "pinb", "outb", "nl", "log"})
            std::filesystem::create_directories(root + "/" + sub);
        std::ofstream(root + "/nl/nodelist")
            << ";A loopback\r\nZone,2,Zone,Loop,Sysop,-Unpublished-,300,XA\r\n"
               "Host,5020,Net,Loop,Sysop,-Unpublished-,300,XA\r\n,1,Ifcico,Loop,Test_A,-Unpublished-,300,"
               "XA\r\n"
               ",2,Kelvo,Loop,Test_B,-Unpublished-,300,XA\r\n";
        std::string cfg = root + "/ifcico.cfg";
        std::ofstream out(cfg);
        out << "logfile " << root << "/log/iflog\ndebugfile " << root << "/log/ifdebug\nverbose 0\n"
            << "address 2:5020/1\ninbound " << root << "/inb\nlistinbound " << root << "/inb\nprotinbound "
            << root << "/pinb\noutbound " << root << "/outb\nnodelist " << root << "/nl/nodelist\n"
            << (password.empty() ? std::string() : "password 2:5020/2 " + password + "\n")
            << "options (time Any0000-2359) NoHold " << options
            << "\nName Ifcico station\nLocation Loopback\nSysOp Ifcico "
               "Sysop\n"
            << "Phone -Unpublished-\nSpeed 115200\nFlags XA\n";
        out.close();
        ChildProcess index({Ifindex, "-I", cfg});
        EXPECT_EQ(index.WaitExit(), 0);
        return cfg;
    }
    std::string IfcicoLog() { return TestFileText(Below("ifc", "log/iflog")); }

    // Steps the line until EMSI has ended (with wholeSessions, the session), ifcico answering or
    // calling at the other end.
    TMailerState RunLine(plat::UniqueFd fd, bool calling, std::string leftover = {}) {
        line_ = EmsiLine(std::make_unique<TDescriptorPort>(std::move(fd)), calling, true);
        line_->Session().Emsi.Input.Append(leftover);
        TMailerState end = wholeSessions_ ? StepToSessionEnd(*line_) : StepToEnd(*line_, 2000);
        log_ = Log(*line_);
        if (keepLine_) return end;
        EndLine(line_);
        line_ = nullptr;
        return end;
    }

    // We answer: ifcico calls us.
    TMailerState Answer(const std::string& cfg) {
        TLoopbackListener listener;
        ifcico_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            Ifcico, "-I", cfg, "-a", "127.0.0.1:" + std::to_string(listener.Port()), "-t0", "f2.n5020.z2"});
        plat::UniqueFd fd = listener.Accept();
        if (!fd.valid()) return msNone;
        return RunLine(std::move(fd), false);
    }

    // We call: ifcico answers behind socat. As the handshake stage does, this side sends INQ and
    // waits for the REQ before the EMSI states take over.
    TMailerState Call(const std::string& cfg) {
        uint16_t port = FreeTcpPort();
        ifcico_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/bin/socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
            "EXEC:\"" + Ifcico + " -I " + cfg + "\",nofork"});
        plat::UniqueFd fd;
        if (!WaitUntil([&] { return (fd = ConnectLoopback(port)).valid(); })) return msNone;
        std::string received;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (received.find("EMSI_REQ") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            (void)SendAllBytes(fd.get(), "**EMSI_INQC816\r");
            char buffer[512];
            timeval wait{1, 0};
            ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            ssize_t got = ::recv(fd.get(), buffer, sizeof buffer, 0);
            if (got > 0) received.append(buffer, static_cast<size_t>(got));
        }
        size_t req = received.find("**EMSI_REQA77E");
        if (req == std::string::npos) return msNone;
        return RunLine(std::move(fd), true, received.substr(req + 14));
    }

    TMailerState StepToSessionEnd(TMailerThread& line) {
        (void)line.SessionSetup();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto ended = [&line] {
            TMailerState state = line.NextState();
            return state == msSE_OK || state == msSE_SessionAborted || state == ms_NoValidAddr ||
                   state == ms_WrongOutDial;
        };
        while (!ended() && std::chrono::steady_clock::now() < deadline) Step(line);
        line.FlushLineLog();
        return line.NextState();
    }

    bool wholeSessions_ = false;
    // The line stays for the test to step on once its session has ended.
    bool keepLine_ = false;
    TMailerThread* line_ = nullptr;
    std::string log_;
    // Ended by its pid with the test: after the line closed it would wait out its own timers.
    std::unique_ptr<ChildProcess> ifcico_;
};

struct IfcicoCase {
    const char* Name;
    const char* Ours;
    const char* Theirs;
    bool Passes;
    // What our log says, answering and calling.
    const char* Answering;
    const char* Calling;
};

class EmsiWithIfcico : public EmsiIfcicoTest,
                       public ::testing::WithParamInterface<std::tuple<bool, IfcicoCase>> {};

TEST_P(EmsiWithIfcico, ChecksAddressesAndPasswords) {
    const auto& [calling, c] = GetParam();
    if (*c.Ours) AddPassword(RemoteAddress, c.Ours);
    std::string cfg = Config(c.Theirs);
    TMailerState end = calling ? Call(cfg) : Answer(cfg);
    EXPECT_TRUE(Holds(log_, calling ? c.Calling : c.Answering)) << log_;
    EXPECT_TRUE(Holds(log_, "Address : 2:5020/1")) << log_;
    EXPECT_TRUE(Holds(log_, "Ifcico station")) << log_;
    if (c.Passes) {
        EXPECT_EQ(end, msStartWZ) << log_ << IfcicoLog();
        EXPECT_FALSE(Holds(log_, "Password security violation"));
    } else {
        EXPECT_EQ(end, msSE_SessionAborted) << log_;
        EXPECT_TRUE(Holds(log_, "Password security violation - disconnecting")) << log_;
    }
    for (const char* secret : {c.Ours, c.Theirs}) {
        if (*secret) {
            EXPECT_FALSE(Holds(log_, secret)) << log_;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Roles, EmsiWithIfcico,
    ::testing::Combine(
        ::testing::Bool(),
        ::testing::Values(
            IfcicoCase{"Right", "secret", "secret", true, "Password-protected session (auth=plain)",
                       "Password-protected session (auth=plain)"},
            IfcicoCase{"CaseIgnored", "SECRET", "secret", true, "Password-protected session",
                       "Password-protected session"},
            // As answerer ifcico checks first and tells us so.
            IfcicoCase{"Wrong", "secret", "other", false,
                       "Remote presented \"***\" when \"***\" required for 2:5020/1",
                       "Remote reported password failure"},
            IfcicoCase{"TheirsMissing", "secret", "", false,
                       "Remote presented no password when \"***\" required",
                       "Remote presented no password when \"***\" required"},
            IfcicoCase{"NoPasswords", "", "", true, "Non-password session", "Non-password session"})),
    [](const auto& caseInfo) {
        return std::string(std::get<0>(caseInfo.param) ? "Calling" : "Answering") +
               std::get<1>(caseInfo.param).Name;
    });

// Whole sessions with a password: EMSI, then Hydra or (ifcico's NoHydra) ZedZap, a file each
// way, ours in the secure inbound and ours in ifcico's protected one under its name, the flow
// lists done.
class EmsiSessionWithIfcico : public EmsiIfcicoTest,
                              public ::testing::WithParamInterface<std::tuple<bool, const char*>> {};

TEST_P(EmsiSessionWithIfcico, MovesFilesBothWaysIntoTheSecureInbounds) {
    const auto& [calling, options] = GetParam();
    wholeSessions_ = true;
    UseStationFiles();
    InstallSessionParts();
    AddPassword(RemoteAddress, "secret");
    std::string cfg = Config("secret", options);
    const std::string ours = std::string(70000, 'k') + "our end\n";
    const std::string theirs = std::string(50000, 'i') + "their end\n";
    std::ofstream(Home("fromkelvo.txt"), std::ios::binary) << ours;
    std::ofstream(Home("outb/139c0001.flo"), std::ios::binary) << Home("fromkelvo.txt") << "\r\n";
    std::ofstream(Below("ifc", "fromifcico.txt"), std::ios::binary) << theirs;
    std::ofstream(Below("ifc", "outb/139c0002.flo"), std::ios::binary)
        << Below("ifc", "fromifcico.txt") << "\n";
    TMailerState end = calling ? Call(cfg) : Answer(cfg);
    EXPECT_EQ(end, msSE_OK) << log_ << IfcicoLog();
    const bool hydra = std::string(options).empty();
    EXPECT_TRUE(Holds(log_, hydra ? "Establishing Hydra transfer protocol" : "Establishing ZedZap")) << log_;
    EXPECT_TRUE(TestFileText(Home("secin/fromifcico.txt")) == theirs) << log_;
    // Under its own name, which is no DOS name: Hydra's real-name field carries it.
    EXPECT_TRUE(TestFileText(Below("ifc", "pinb/fromkelvo.txt")) == ours) << IfcicoLog();
    EXPECT_FALSE(Holds(log_, "secret"));
}

INSTANTIATE_TEST_SUITE_P(Roles, EmsiSessionWithIfcico,
                         ::testing::Combine(::testing::Bool(), ::testing::Values("", "NoHydra")),
                         [](const auto& caseInfo) {
                             return std::string(std::get<0>(caseInfo.param) ? "Calling" : "Answering") +
                                    (*std::get<1>(caseInfo.param) ? "ZedZap" : "Hydra");
                         });

// A wrong password ends the session in either role before any file moves: nothing in our
// inbounds, nothing of ours at ifcico, and the session.fail flag.
class EmsiRefusalWithIfcico : public EmsiIfcicoTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EmsiRefusalWithIfcico, AWrongPasswordMovesNothing) {
    const bool calling = GetParam();
    wholeSessions_ = true;
    UseStationFiles();
    InstallSessionParts();
    UpdateMemVorIni([](TMemVorIni& ini) { ini.SessionAbortedFlag = true; });
    AddPassword(RemoteAddress, "secret");
    std::string cfg = Config("other");
    std::ofstream(Home("fromkelvo.txt"), std::ios::binary) << "ours\n";
    std::ofstream(Home("outb/139c0001.flo"), std::ios::binary) << Home("fromkelvo.txt") << "\r\n";
    std::ofstream(Below("ifc", "fromifcico.txt"), std::ios::binary) << "theirs\n";
    std::ofstream(Below("ifc", "outb/139c0002.flo"), std::ios::binary)
        << Below("ifc", "fromifcico.txt") << "\n";
    keepLine_ = true;
    TMailerState end = calling ? Call(cfg) : Answer(cfg);
    EXPECT_EQ(end, msSE_SessionAborted) << log_;
    EXPECT_TRUE(Holds(log_, "Password security violation")) << log_;
    EXPECT_TRUE(StepUntil(*line_, msInit));
    EndLine(line_);
    line_ = nullptr;
    EXPECT_TRUE(std::filesystem::exists(Flags("session.fail")));
    for (const char* inbound : {"in", "secin"}) EXPECT_TRUE(DirectoryFiles(Home(inbound)).empty()) << inbound;
    for (const char* inbound : {"inb", "pinb"})
        EXPECT_TRUE(DirectoryFiles(Below("ifc", inbound)).empty()) << inbound;
    EXPECT_TRUE(std::filesystem::exists(Home("outb/139c0001.flo")));
}

INSTANTIATE_TEST_SUITE_P(Roles, EmsiRefusalWithIfcico, ::testing::Bool(),
                         [](const auto& caseInfo) { return caseInfo.param ? "Calling" : "Answering"; });

} // namespace
