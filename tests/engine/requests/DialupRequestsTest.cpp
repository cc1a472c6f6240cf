// File requests on the dial-up handshakes through the line thread, with ifcico over loopback
// (raw EMSI, -t0) holding a request file for us: EMSI with Hydra, ZedZap or ZModem, and YooHoo.
// When ifcico calls, its request is answered from our request directories and the answers reach
// it in the same session (Hydra: in its second batch); when we call, the request is received but
// not answered.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

#include "config/records/MiscRecs.h"
#include "engine/outbound/FlowLists.h"
#include "lines/DescriptorPort.h"
#include "tests/engine/EmsiLineFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/WaitFor.h"
#include "tests/tools/BinkdNode.h"

namespace {

namespace fs = std::filesystem;
using enum TMailerState;

const std::string Ifcico = "/usr/lib/ifmail/ifcico";
const std::string Ifindex = "/usr/lib/ifmail/ifindex";

void WriteFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

struct TDialupCase {
    const char* Name;
    // ifcico's options, which leave it one handshake and one protocol.
    const char* Options;
    const char* Protocol;
    bool YooHoo;
};

class DialupRequestsTest : public EmsiLineTest, public ::testing::WithParamInterface<TDialupCase> {
protected:
    void SetUp() override {
        if (!fs::exists(Ifcico) || !fs::exists("/usr/bin/socat"))
            GTEST_SKIP() << "ifcico (package ifcico) or socat is not installed";
        EmsiLineTest::SetUp();
        UseStationFiles();
        InstallSessionParts();
        TCfgLock lock;
        Cfg().FreqData = std::make_unique<TFreqData>();
        Cfg().FreqData->Flags = FreqMasks;
        AddDir(Home("pub"));
    }
    void TearDown() override {
        if (IsSkipped()) return;
        // Ended by its pid: after the line closed it would wait out its own timers.
        ifcico_.reset();
        EmsiLineTest::TearDown();
    }

    void AddDir(const std::string& dir) {
        fs::create_directories(dir);
        Cfg().FreqData->List(TFreqList::Dirs).Add(dir);
        Cfg().FreqData->List(TFreqList::DirPasswords).Add("");
    }

    // ifcico as 2:5020/1 without passwords, holding a request for us (2:5020/2) in its outbound.
    std::string Config(const std::string& options, const std::string& request) {
        const std::string root = Below("ifc", "");
        for (const char* sub : {"inb", "pinb", "linb", "outb", "nl", "log"})
            fs::create_directories(root + "/" + sub);
        std::ofstream(root + "/nl/nodelist")
            << ";A loopback\r\nZone,2,Zone,Loop,Sysop,-Unpublished-,300,XA\r\n"
               "Host,5020,Net,Loop,Sysop,-Unpublished-,300,XA\r\n"
               ",1,Ifcico,Loop,Test_A,-Unpublished-,300,XA\r\n"
               ",2,Kelvo,Loop,Test_B,-Unpublished-,300,XA\r\n";
        std::ofstream(root + "/outb/139c0002.req", std::ios::binary) << request;
        const std::string cfg = root + "/ifcico.cfg";
        std::ofstream out(cfg);
        out << "logfile " << root << "/log/iflog\ndebugfile " << root << "/log/ifdebug\nverbose 0\n"
            << "address 2:5020/1\ninbound " << root << "/inb\nlistinbound " << root << "/linb\nprotinbound "
            << root << "/pinb\noutbound " << root << "/outb\nnodelist " << root << "/nl/nodelist\n"
            << "options (time Any0000-2359) NoHold " << options
            << "\nName Ifcico station\nLocation Loopback\nSysOp Ifcico Sysop\n"
            << "Phone -Unpublished-\nSpeed 115200\nFlags XA\n";
        out.close();
        ChildProcess index({Ifindex, "-I", cfg});
        EXPECT_EQ(index.WaitExit(), 0);
        return cfg;
    }
    std::string IfcicoLog() { return TestFileText(Below("ifc", "log/iflog")); }

    // What ifcico received, by name, from all its inbounds.
    std::map<std::string, std::string> IfcicoReceived() {
        std::map<std::string, std::string> files;
        for (const char* inbound : {"inb", "pinb", "linb"})
            for (const auto& [name, text] : DirectoryFiles(Below("ifc", inbound))) files[name] = text;
        return files;
    }

    // Steps the line from the handshake state of the case (answering YooHoo: its first state)
    // until the session has ended.
    TMailerState RunLine(plat::UniqueFd fd, bool calling, bool yooHoo, std::string leftover = {}) {
        TMailerThread* line = EmsiLine(std::make_unique<TDescriptorPort>(std::move(fd)), calling, true);
        line->Session().Emsi.Input.Append(leftover);
        EXPECT_TRUE(line->SessionSetup());
        if (yooHoo) TLineStepper(*line).SetNextState(msStartYooHoo);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto ended = [line] {
            const TMailerState state = line->NextState();
            return state == msSE_OK || state == msSE_SessionAborted || state == ms_NoValidAddr ||
                   state == ms_WrongOutDial;
        };
        while (!ended() && std::chrono::steady_clock::now() < deadline) Step(*line);
        line->FlushLineLog();
        const TMailerState end = line->NextState();
        log_ = Log(*line);
        EndLine(line);
        return end;
    }

    // ifcico calls us.
    TMailerState Answer(const std::string& cfg, bool yooHoo) {
        TLoopbackListener listener;
        ifcico_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            Ifcico, "-I", cfg, "-a", "127.0.0.1:" + std::to_string(listener.Port()), "-t0", "f2.n5020.z2"});
        plat::UniqueFd fd = listener.Accept();
        if (!fd.valid()) return msNone;
        return RunLine(std::move(fd), false, yooHoo);
    }

    // We call ifcico, which answers behind socat. As the handshake stage does, this side sends
    // INQ and waits for the REQ before the EMSI states take over.
    TMailerState Call(const std::string& cfg) {
        const uint16_t port = FreeTcpPort();
        ifcico_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/bin/socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
            "EXEC:\"" + Ifcico + " -I " + cfg + "\",nofork"});
        plat::UniqueFd fd;
        if (!WaitUntil([&] { return (fd = ConnectLoopback(port)).valid(); })) return msNone;
        std::string received;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (received.find("EMSI_REQ") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            (void)SendAllBytes(fd.get(), "**EMSI_INQC816\r");
            char buffer[512];
            timeval wait{1, 0};
            ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            const ssize_t got = ::recv(fd.get(), buffer, sizeof buffer, 0);
            if (got > 0) received.append(buffer, static_cast<size_t>(got));
        }
        const size_t req = received.find("**EMSI_REQA77E");
        if (req == std::string::npos) return msNone;
        return RunLine(std::move(fd), true, false, received.substr(req + 14));
    }

    std::string log_;
    std::unique_ptr<ChildProcess> ifcico_;
};

const std::string Request = "FILES.ZIP\r\n*.txt\r\nMISSING.ARJ\r\n";

// ifcico calls with a request for a name, a mask and a name we do not have: the two files
// found reach its inbound in the same session, kept here, and the missing one is logged.
TEST_P(DialupRequestsTest, AnsweringSendsTheRequestedFilesInTheSameSession) {
    const TDialupCase& c = GetParam();
    WriteFile(Home("pub/FILES.ZIP"), std::string(20000, 'z') + "files\n");
    WriteFile(Home("pub/notes.txt"), "notes\n");
    const std::string cfg = Config(c.Options, Request);
    EXPECT_EQ(Answer(cfg, c.YooHoo), msSE_OK) << log_ << IfcicoLog();
    EXPECT_TRUE(Holds(log_, std::string("Establishing ") + c.Protocol)) << log_;
    EXPECT_TRUE(Holds(log_, "File request \"FILES.ZIP\" processed")) << log_;
    EXPECT_TRUE(Holds(log_, "Can't fulfill file request \"MISSING.ARJ\"")) << log_;
    EXPECT_TRUE(Holds(log_, "Total 2 requested file(s) attached")) << log_;
    const auto received = IfcicoReceived();
    EXPECT_EQ(received.count("FILES.ZIP") + received.count("files.zip"), 1u) << log_ << IfcicoLog();
    EXPECT_EQ(received.count("notes.txt"), 1u) << log_ << IfcicoLog();
    if (received.count("notes.txt")) {
        EXPECT_EQ(received.at("notes.txt"), "notes\n");
    }
    // The answer list named them without an action: kept here, and the list is done.
    EXPECT_TRUE(fs::exists(Home("pub/FILES.ZIP")));
    EXPECT_TRUE(fs::exists(Home("pub/notes.txt")));
    for (const char* list : {"outb/139c0001.hrq", "outb/139C0001.HRQ"})
        EXPECT_TRUE(!fs::exists(Home(list)) || FlowListIsEmpty(Home(list))) << TestFileText(Home(list));
}

INSTANTIATE_TEST_SUITE_P(Handshakes, DialupRequestsTest,
                         ::testing::Values(TDialupCase{"EmsiHydra", "", "Hydra transfer protocol", false},
                                           TDialupCase{"EmsiZedZap", "NoHydra", "ZedZap", false},
                                           TDialupCase{"EmsiZedZip", "NoHydra NoZedZap", "ZedZip", false},
                                           TDialupCase{"YooHooZedZap", "NoEMSI NoHydra", "ZedZap", true}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

// When we call, a request ifcico sends is received but not answered: nothing requested goes to
// it (the dummy packet of an empty ZModem batch does) and no answer list is left for a later
// session. Over EMSI only: ifcico answering YooHoo behind socat did not take the hello of a line
// put straight into its YooHoo states here.
class DialupCallingRequestsTest : public DialupRequestsTest {};

TEST_P(DialupCallingRequestsTest, CallingTakesTheRequestButAnswersNothing) {
    const TDialupCase& c = GetParam();
    WriteFile(Home("pub/FILES.ZIP"), "files\n");
    const std::string cfg = Config(c.Options, Request);
    EXPECT_EQ(Call(cfg), msSE_OK) << log_ << IfcicoLog();
    EXPECT_TRUE(Holds(log_, std::string("Establishing ") + c.Protocol)) << log_;
    EXPECT_TRUE(Holds(log_, "Requests are not acceptable")) << log_ << IfcicoLog();
    EXPECT_FALSE(Holds(log_, "File request")) << log_;
    for (const auto& [name, text] : IfcicoReceived())
        EXPECT_TRUE(name.ends_with(".pkt") || name.ends_with(".PKT")) << name;
    for (const char* list : {"outb/139c0001.hrq", "outb/139C0001.HRQ"})
        EXPECT_FALSE(fs::exists(Home(list))) << list;
}

INSTANTIATE_TEST_SUITE_P(Handshakes, DialupCallingRequestsTest,
                         ::testing::Values(TDialupCase{"EmsiHydra", "", "Hydra transfer protocol", false},
                                           TDialupCase{"EmsiZedZap", "NoHydra", "ZedZap", false},
                                           TDialupCase{"EmsiZedZip", "NoHydra NoZedZap", "ZedZip", false}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

} // namespace
