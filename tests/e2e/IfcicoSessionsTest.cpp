// ifcico and the station over raw EMSI on TCP, each calling the other: ifcico calls the
// daemon's raw port, and the daemon calls ifcico (answering behind socat) for the mail of its
// outbound. ifcico's options choose the handshake and the protocol: EMSI with Hydra or ZedZap,
// YooHoo with NoEMSI. Files go both ways and arrive identical. A caller may also answer the
// daemon's EMSI_REQ with its EMSI_DAT at once, without an EMSI_INQ: ifcico with its inquiries
// taken out on the way, on the raw and on the telnet port.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string_view>
#include <thread>

#include "config/records/MiscRecs.h"
#include "config/records/NodeRecs.h"
#include "tests/e2e/PeerFiles.h"
#include "tests/e2e/Station.h"
#include "tests/support/Holds.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/WaitFor.h"

namespace fs = std::filesystem;

namespace {

const std::string IfcicoDir = "/usr/lib/ifmail/";

struct TIfcicoCase {
    const char* Name;
    // ifcico calls the station; otherwise the station calls ifcico.
    bool IfcicoCalls;
    const char* Options;
    // Flags of ifcico's TCP/IP way beyond CM and IFC, for the station's calls.
    const char* WayFlags;
    // What the station's line log shows of the handshake and of the protocol.
    const char* Handshake;
    const char* Protocol;
    // ifcico calls the telnet port (-t1) instead of the raw one (-t0).
    bool Telnet = false;
    // Its EMSI_INQ is taken out on the way: it answers our EMSI_REQ with its EMSI_DAT alone.
    bool WithoutInquiry = false;
};

// Passes one call from a caller to the station with every EMSI_INQ of the caller taken out, so
// that a caller which asks first answers the station's EMSI_REQ with its EMSI_DAT alone.
class TInquiryFilter {
public:
    explicit TInquiryFilter(uint16_t stationPort) : stationPort_(stationPort), thread_([this] { Run(); }) {}
    ~TInquiryFilter() {
        stop_ = true;
        thread_.join();
    }
    uint16_t Port() const { return listener_.Port(); }
    int InquiriesDropped() const { return dropped_.load(); }

private:
    static constexpr std::string_view Inquiry = "**EMSI_INQC816\r";

    // What of pending can go on now: the inquiries out, and a tail that may be the start of one
    // kept back.
    std::string Pass(std::string& pending) {
        for (size_t at; (at = pending.find(Inquiry)) != std::string::npos; ++dropped_)
            pending.erase(at, Inquiry.size());
        size_t keep = 0;
        for (size_t n = std::min(pending.size(), Inquiry.size() - 1); n > 0 && keep == 0; --n)
            if (std::string_view(pending).substr(pending.size() - n) == Inquiry.substr(0, n)) keep = n;
        std::string out = pending.substr(0, pending.size() - keep);
        pending.erase(0, out.size());
        return out;
    }

    void Run() {
        plat::UniqueFd caller = listener_.Accept(60000);
        if (!caller.valid()) return;
        plat::UniqueFd station = ConnectLoopback(stationPort_);
        if (!station.valid()) return;
        std::string pending;
        while (!stop_) {
            pollfd fds[2] = {{caller.get(), POLLIN, 0}, {station.get(), POLLIN, 0}};
            if (::poll(fds, 2, 100) <= 0) continue;
            char buffer[4096];
            if (fds[0].revents != 0) {
                const ssize_t n = ::read(caller.get(), buffer, sizeof buffer);
                if (n <= 0) break;
                pending.append(buffer, static_cast<size_t>(n));
                if (!SendAllBytes(station.get(), Pass(pending))) break;
            }
            if (fds[1].revents != 0) {
                const ssize_t n = ::read(station.get(), buffer, sizeof buffer);
                if (n <= 0) break;
                if (!SendAllBytes(caller.get(), std::string(buffer, static_cast<size_t>(n)))) break;
            }
        }
    }

    TLoopbackListener listener_;
    const uint16_t stationPort_;
    std::atomic<bool> stop_{false};
    std::atomic<int> dropped_{0};
    std::thread thread_;
};

// The case by its name in the test's output.
void PrintTo(const TIfcicoCase& c, std::ostream* os) {
    *os << c.Name;
}

class IfcicoSessions : public ::testing::TestWithParam<TIfcicoCase> {
protected:
    void SetUp() override {
        if (!fs::exists(IfcicoDir + "ifcico") || !fs::exists("/usr/bin/socat"))
            GTEST_SKIP() << "ifcico (package ifcico) or socat is not installed";
        for (const char* sub : {"out", "in", "insec"}) fs::create_directories(Home(sub));
    }

    std::string Home(const std::string& name) const { return station_.Home() + "/" + name; }
    std::string Ifc(const std::string& name) const { return station_.Scratch("ifc/" + name); }

    // ifcico as 2:5020/1 holding the session password of the station (2:5020/2).
    std::string IfcicoConfig(const std::string& options) {
        for (const char* sub : {"inb", "pinb", "linb", "outb", "nl", "log"}) fs::create_directories(Ifc(sub));
        WriteTestFile(Ifc("nl/nodelist"), ";A loopback\r\nZone,2,Zone,Loop,Sysop,-Unpublished-,300,CM\r\n"
                                          "Host,5020,Net,Loop,Sysop,-Unpublished-,300,CM\r\n"
                                          ",1,Ifcico,Loop,Test_A,-Unpublished-,300,CM\r\n"
                                          ",2,Station,Loop,Test_B,-Unpublished-,300,CM\r\n\x1a");
        const std::string cfg = Ifc("ifcico.cfg");
        std::ofstream(cfg) << "logfile " << Ifc("log/iflog") << "\ndebugfile " << Ifc("log/ifdebug")
                           << "\nverbose 0\naddress 2:5020/1@fidonet\ninbound " << Ifc("inb")
                           << "\nlistinbound " << Ifc("linb") << "\nprotinbound " << Ifc("pinb")
                           << "\noutbound " << Ifc("outb") << "\nnodelist " << Ifc("nl/nodelist")
                           << "\npassword 2:5020/2 secret\noptions (time Any0000-2359) NoHold " << options
                           << "\nName Ifcico station\nLocation Loopback\nSysOp Ifcico Sysop\n"
                           << "Phone -Unpublished-\nSpeed 115200\nFlags CM\n";
        ChildProcess index({IfcicoDir + "ifindex", "-I", cfg});
        EXPECT_EQ(index.WaitExit(), 0);
        return cfg;
    }

    // The daemon listens for raw EMSI (or telnet); 2:5020/1 has its password and, for calls to
    // it, a TCP/IP override with ifcico's port and the raw protocol flag.
    void ConfigureStation(uint16_t listenPort, bool telnet, uint16_t ifcicoPort,
                          const std::string& wayFlags) {
        station_.Configure([&](TCfgContainer& cfg) {
            cfg.Startup->Flags |= StartupRunDaemon;
            cfg.IPData->Data->SetFromArray(
                {"E2E Station", "2:5020/2", "Sysop", "Loopback", "-Unpublished-", "CM,IFC"});
            const std::string port = std::to_string(listenPort);
            cfg.IPData->Ports->SetFromArray({telnet ? "" : port, telnet ? port : "", ""});
            auto rec = std::make_unique<TPasswordRec>();
            rec->List->AddAddr(TFidoAddress{2, 5020, 1, 0});
            rec->Password = "secret";
            cfg.Passwords->Add(std::move(rec));
            auto ovr = std::make_unique<TNodeOvr>();
            ovr->Addr = TFidoAddress{2, 5020, 1, 0};
            ovr->Ovr = "127.0.0.1:" + std::to_string(ifcicoPort) + ",CM,IFC" + wayFlags;
            cfg.IPNodeOvrs->Add(std::move(ovr));
        });
    }

    // ifcico calling the station's port, through a filter that takes its EMSI_INQ out when the
    // case says so.
    std::unique_ptr<ChildProcess> IfcicoCalls(const std::string& cfg, uint16_t listenPort,
                                              const TIfcicoCase& c, std::unique_ptr<TInquiryFilter>& filter) {
        if (c.WithoutInquiry) filter = std::make_unique<TInquiryFilter>(listenPort);
        const uint16_t callee = filter ? filter->Port() : listenPort;
        return std::make_unique<ChildProcess>(std::vector<std::string>{
            IfcicoDir + "ifcico", "-I", cfg, "-a", "127.0.0.1:" + std::to_string(callee),
            c.Telnet ? "-t1" : "-t0", "f2.n5020.z2"});
    }

    std::string Diagnose() { return AllLogs(station_) + "==== ifcico\n" + TestFileText(Ifc("log/iflog")); }

    TStation station_;
};

TEST_P(IfcicoSessions, FilesGoBothWaysWithTheProtocolThatIfcicosOptionsLeave) {
    const TIfcicoCase& c = GetParam();
    const std::string cfg = IfcicoConfig(c.Options);
    const std::string ours = TestBytes(70000, 11), theirs = TestBytes(50000, 12);
    // The station's crash mail for 2:5020/1 makes the poll when the station calls; ifcico's
    // flow list for 2:5020/2 holds its file.
    WriteTestFile(Home("files/to-ifcico.bin"), ours);
    WriteTestFile(Home(c.IfcicoCalls ? "out/139c0001.flo" : "out/139c0001.clo"),
                  Home("files/to-ifcico.bin") + "\r\n");
    WriteTestFile(Ifc("files/from-ifcico.bin"), theirs);
    WriteTestFile(Ifc("outb/139c0002.flo"), Ifc("files/from-ifcico.bin") + "\n");
    const uint16_t listenPort = FreeTcpPort(), ifcicoPort = FreeTcpPort();
    ConfigureStation(listenPort, c.Telnet, ifcicoPort, c.WayFlags);

    std::unique_ptr<ChildProcess> ifcico;
    std::unique_ptr<TInquiryFilter> filter;
    if (!c.IfcicoCalls) {
        // One call per socat: it ends with the session.
        ifcico = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/bin/socat", "TCP-LISTEN:" + std::to_string(ifcicoPort) + ",bind=127.0.0.1,reuseaddr",
            "EXEC:" + IfcicoDir + "ifcico -I " + cfg + ",nofork"});
        ASSERT_TRUE(WaitUntil([&] { return TcpListening(ifcicoPort); }));
    }
    ASSERT_TRUE(station_.Start());
    if (c.IfcicoCalls) {
        ASSERT_TRUE(WaitUntil([&] { return TcpListening(listenPort); }, std::chrono::seconds(30)))
            << Diagnose();
        ifcico = IfcicoCalls(cfg, listenPort, c, filter);
    }
    EXPECT_EQ(ifcico->WaitExit(std::chrono::seconds(90)), 0) << Diagnose();
    EXPECT_TRUE(WaitUntil([&] { return DirHolds(Home("insec"), theirs); }, std::chrono::seconds(30)))
        << Diagnose();
    // A password session: ifcico's protected inbound, under the name it was sent with.
    EXPECT_TRUE(TestFileText(Ifc("pinb/to-ifcico.bin")) == ours) << Diagnose();
    const std::string line = IpLineLogs(station_);
    EXPECT_TRUE(Holds(line, c.Handshake)) << line;
    EXPECT_TRUE(Holds(line, c.Protocol)) << line;
    EXPECT_TRUE(Holds(line, "Password-protected session")) << line;
    if (!c.IfcicoCalls) {
        EXPECT_TRUE(station_.WaitForLog("polls.log", "-Poll/OK  2:5020/1", std::chrono::seconds(30)))
            << Diagnose();
    }
    EXPECT_TRUE(WaitUntil([&] {
        return !fs::exists(Home("out/139c0001.flo")) && !fs::exists(Home("out/139c0001.clo"));
    })) << Diagnose();
    EXPECT_FALSE(Holds(AllLogs(station_), "secret"));
    if (filter) {
        EXPECT_GT(filter->InquiriesDropped(), 0);
    }
    station_.Stop();
}

// A station that calls with EMSI allowed wakes the answerer with CRs for a good while before it
// tries YooHoo; the node's NOEMSI flag, as a node without EMSI has it, makes it try YooHoo at
// once.
INSTANTIATE_TEST_SUITE_P(
    Options, IfcicoSessions,
    ::testing::Values(TIfcicoCase{"IfcicoCallsEmsiHydra", true, "", "", "EMSI data receive",
                                  "Establishing Hydra transfer protocol"},
                      TIfcicoCase{"IfcicoCallsYooHooZedZap", true, "NoEMSI NoHydra", "", "YooHoo packet sent",
                                  "Establishing ZedZap"},
                      TIfcicoCase{"StationCallsEmsiZedZap", false, "NoHydra", "", "EMSI data receive",
                                  "Establishing ZedZap"},
                      TIfcicoCase{"StationCallsYooHooHydra", false, "NoEMSI", ",NOEMSI", "YooHoo packet sent",
                                  "Establishing Hydra transfer protocol"},
                      TIfcicoCase{"IfcicoAnswersTheRequestWithItsPacket", true, "", "", "EMSI data receive",
                                  "Establishing Hydra transfer protocol", false, true}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

// A caller that answers the EMSI_REQ with its EMSI_DAT at once gets through the handshake into
// its session on the raw and on the telnet port: our packet goes out and the protocol starts.
// (Files do not cross ifcico's telnet session, with an EMSI_INQ or without: its blocks arrive
// with bad CRCs, so the files test above runs on the raw port only.)
class IfcicoWithoutInquiry : public IfcicoSessions {};

TEST_P(IfcicoWithoutInquiry, GetsItsSessionOnTheRawAndTheTelnetPort) {
    const TIfcicoCase& c = GetParam();
    const std::string cfg = IfcicoConfig(c.Options);
    const uint16_t listenPort = FreeTcpPort();
    ConfigureStation(listenPort, c.Telnet, FreeTcpPort(), c.WayFlags);
    ASSERT_TRUE(station_.Start());
    ASSERT_TRUE(WaitUntil([&] { return TcpListening(listenPort); }, std::chrono::seconds(30))) << Diagnose();
    std::unique_ptr<TInquiryFilter> filter;
    std::unique_ptr<ChildProcess> ifcico = IfcicoCalls(cfg, listenPort, c, filter);
    EXPECT_TRUE(WaitUntil([&] { return Holds(IpLineLogs(station_), c.Protocol); }, std::chrono::seconds(60)))
        << Diagnose();
    const std::string line = IpLineLogs(station_);
    EXPECT_TRUE(Holds(line, c.Handshake)) << line;
    EXPECT_TRUE(Holds(line, "EMSI data send")) << line;
    EXPECT_TRUE(Holds(line, "Password-protected session")) << line;
    EXPECT_FALSE(Holds(line, "Invalid EMSI packet")) << line;
    EXPECT_GT(filter->InquiriesDropped(), 0);
    ifcico.reset();
    filter.reset();
    station_.Stop();
}

INSTANTIATE_TEST_SUITE_P(Ports, IfcicoWithoutInquiry,
                         ::testing::Values(TIfcicoCase{"Raw", true, "", "", "EMSI data receive",
                                                       "Establishing Hydra transfer protocol", false, true},
                                           TIfcicoCase{"Telnet", true, "", "", "EMSI data receive",
                                                       "Establishing Hydra transfer protocol", true, true}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

} // namespace
