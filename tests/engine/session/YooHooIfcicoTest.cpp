// YooHoo sessions against ifcico over TCP on loopback, in both roles: the hellos and their
// acknowledgements, the protocol they agree on and files both ways through the line thread. The
// handshake stage that recognises the caller is not part of this; the line enters the YooHoo
// states directly after the session setup.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "config/records/DaemonRecs.h"
#include "core/threads/Ticks.h"
#include "engine/session/BinaryLog.h"
#include "lines/SockPort.h"
#include "tests/engine/LineFixture.h"
#include "tests/engine/session/StandInPoll.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/WaitFor.h"

namespace fs = std::filesystem;
using enum TMailerState;

namespace {

const std::string IfcicoDir = "/usr/lib/ifmail/";

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class CallingPolls : public TLinePolls {
public:
    std::string PollAddress(const TFidoPoll&) override { return "2:5020/2"; }
};

bool SessionEnded(TMailerState state) {
    return state == msSE_OK || state == msSE_SessionAborted || state == ms_NoValidAddr ||
           state == ms_WrongOutDial;
}

} // namespace

class YooHooIfcicoTest : public LineTest {
protected:
    void SetUp() override {
        LineTest::SetUp();
        if (!fs::exists(IfcicoDir + "ifcico") || !fs::exists("/usr/bin/socat"))
            GTEST_SKIP() << "ifcico (package ifcico) or socat is not installed";
        StartTickThread();
        ticking_ = true;
        {
            TCfgLock lock;
            TStationDataColl& data = *Cfg().IPData->Data;
            data.FreeAll();
            for (const char* s : {"Kelvo Test", "2:5020/1", "Sysop Kelvo", "Loopback", "-Unpublished-", "CM"})
                data.Add(s);
        }
        const fs::path t = dir_ / "ifc";
        for (const char* d : {"inb", "pinb", "linb", "outb", "nl", "log", "out"})
            fs::create_directories(t / d);
        WriteText(t / "nl/nodelist", ";A\r\nZone,2,Zone_2,Loopback,Test,-Unpublished-,300\r\n"
                                     "Host,5020,Net,Loopback,Test,-Unpublished-,300\r\n"
                                     ",1,Kelvo,Loopback,Sysop,-Unpublished-,9600,CM\r\n"
                                     ",2,Ifcico,Loopback,Test_B,-Unpublished-,9600,CM\r\n\x1a");
        WriteText(t / "out/fromifcico.txt", std::string(30000, 'i') + "end of ifcico's file\n");
        // ifcico's outbound: a flow list for 2:5020/1.
        WriteText(t / "outb/139c0001.flo", (t / "out/fromifcico.txt").string() + "\n");
        WriteText(fs::path(dir_ / "ours/fromkelvo.pkt"), std::string(50000, 'k') + "end of our file\n");
        UseStationFiles();
        InstallSessionParts();
        // Our outbound: a flow list for 2:5020/2.
        WriteText(fs::path(Home("outb/139c0002.flo")), (dir_ / "ours/fromkelvo.pkt") + "\r\n");
    }
    void TearDown() override {
        LineTest::TearDown();
        if (ticking_) StopTickThread();
    }

    // ifcico's config as 2:5020/2 with the given options.
    std::string IfcicoConfig(const std::string& options) {
        const fs::path t = dir_ / "ifc";
        std::string cfg =
            "logfile " + (t / "log/ifcico.log").string() + "\n" + "debugfile " +
            (t / "log/debug.log").string() + "\n" + "address 2:5020/2@fidonet\n" + "inbound " +
            (t / "inb").string() + "\n" + "listinbound " + (t / "linb").string() + "\n" + "protinbound " +
            (t / "pinb").string() + "\n" + "outbound " + (t / "outb").string() + "\n" + "nodelist " +
            (t / "nl/nodelist").string() + "\n" + "options (time Any0000-2359) NoHold " + options + "\n" +
            "name Ifcico\nlocation Loopback\nsysop Test B\nphone -Unpublished-\nspeed 9600\nflags CM\n";
        WriteText(t / "b.cfg", cfg);
        ChildProcess index({IfcicoDir + "ifindex", "-I", (t / "b.cfg").string()});
        EXPECT_EQ(index.WaitExit(), 0);
        return (t / "b.cfg").string();
    }

    TMailerThread* LineOn(plat::UniqueFd socket, uint16_t port, bool calling) {
        auto handOver = std::make_unique<TNewIpLineData>();
        handOver->TcpPort = port;
        handOver->ProtCore = 2;
        if (calling) handOver->Poll = StandInPoll();
        return MakeMailerThread(CreateSockPort(std::move(socket), 2, port), 0, std::move(handOver));
    }

    // Steps the line from state until the session has ended (or done() holds) or the bound ran
    // out.
    TMailerState RunFrom(TMailerThread& line, TMailerState state, const std::function<bool()>& done = {}) {
        EXPECT_TRUE(line.SessionSetup());
        TLineStepper(line).SetNextState(state);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!SessionEnded(line.NextState()) && !(done && done()) &&
               std::chrono::steady_clock::now() < deadline)
            Step(line);
        line.FlushLineLog();
        return line.NextState();
    }

    std::string IfcicoLog() { return TestFileText((dir_ / "ifc/log/ifcico.log")); }
    std::string LineLogText() { return TestFileText(Logs("IP_1.LOG")); }

    void ExpectFilesBothWays() {
        EXPECT_TRUE(TestFileText((dir_ / "in/fromifcico.txt")) ==
                    TestFileText((dir_ / "ifc/out/fromifcico.txt")))
            << "not received whole";
        // ifcico files what it received under a name of its own.
        const std::string ours = TestFileText((dir_ / "ours/fromkelvo.pkt"));
        bool found = false;
        for (const char* d : {"ifc/inb", "ifc/pinb", "ifc/linb"})
            for (const auto& entry : fs::directory_iterator(fs::path(dir_ / d)))
                found = found || TestFileText(entry.path().string()) == ours;
        EXPECT_TRUE(found) << "not sent whole";
    }

    bool ticking_ = false;
};

// ifcico calls; the line answers, takes its hello, sends its own and receives, then sends.
TEST_F(YooHooIfcicoTest, AnsweringTakesTheHelloOfIfcicoAndRunsZedZapBothWays) {
    std::string cfg = IfcicoConfig("NoEMSI NoHydra");
    TLoopbackListener listener;
    ChildProcess ifcico({IfcicoDir + "ifcico", "-I", cfg, "-a",
                         "127.0.0.1:" + std::to_string(listener.Port()), "-t0", "f1.n5020.z2"});
    plat::UniqueFd socket = listener.Accept();
    ASSERT_TRUE(socket.valid());
    TMailerThread* line = LineOn(std::move(socket), listener.Port(), false);
    EXPECT_EQ(RunFrom(*line, msStartYooHoo), msSE_OK) << LineLogText() << IfcicoLog();
    EXPECT_EQ(ifcico.WaitExit(), 0) << IfcicoLog();
    std::string log = LineLogText();
    for (const char* text :
         {"YooHooStart (receiver)", "YooHoo packet sent", "YooHoo - got ENQ", "YooHoo - got ACK",
          "   Address : 2:5020/2", "Establishing ZedZap (Zmodem/8K) transfer protocol"})
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
    ExpectFilesBothWays();
    auto record = TestFileText(BinaryLogPath());
    ASSERT_EQ(record.size(), BinaryLogRecordSize);
    EXPECT_EQ(static_cast<uint8_t>(record[0]), 2);
    EXPECT_EQ(static_cast<uint8_t>(record[26]), BinLogAnswered | BinLogCompleted);
}

// The line calls ifcico (answering through socat): its hello first, then ifcico's; both offer
// Hydra, which then runs both ways at once.
TEST_F(YooHooIfcicoTest, CallingSendsItsHelloFirstAndRunsHydraBothWays) {
    std::string cfg = IfcicoConfig("NoEMSI");
    static CallingPolls polls;
    LineServices().Polls = &polls;
    uint16_t port = FreeTcpPort();
    ChildProcess socat({"/usr/bin/socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
                        "EXEC:" + IfcicoDir + "ifcico -I " + cfg + ",nofork"});
    plat::UniqueFd socket;
    ASSERT_TRUE(WaitUntil([&] { return (socket = ConnectLoopback(port)).valid(); }));
    TMailerThread* line = LineOn(std::move(socket), port, true);
    // The handshake stage has sent YOOHOO and seen ENQ on a real call; here the line does it.
    EXPECT_EQ(RunFrom(*line, msInitYooHoo), msSE_OK) << LineLogText() << IfcicoLog();
    EXPECT_EQ(socat.WaitExit(), 0) << IfcicoLog();
    std::string log = LineLogText();
    for (const char* text : {"YooHoo packet sent", "YooHoo - got ACK", "   Address : 2:5020/2",
                             "Establishing Hydra transfer protocol"})
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
    ExpectFilesBothWays();
    auto record = TestFileText(BinaryLogPath());
    ASSERT_EQ(record.size(), BinaryLogRecordSize);
    EXPECT_EQ(static_cast<uint8_t>(record[26]), BinLogCalled | BinLogCompleted);
}

// Without EMSI and WaZOO ifcico falls back to FTS-0001: the line's receiver takes its packet.
TEST_F(YooHooIfcicoTest, AnsweringFts1ReceivesThePacketOfIfcicoWhole) {
    std::string cfg = IfcicoConfig("NoEMSI NoWaZOO");
    // A type-2 packet from 2:5020/2 to 2:5020/1 with some message bytes and its end.
    std::string packet(58, '\0');
    for (auto [at, value] : std::initializer_list<std::pair<size_t, uint16_t>>{
             {0, 2}, {2, 1}, {18, 2}, {20, 5020}, {22, 5020}, {34, 2}, {36, 2}}) {
        packet[at] = static_cast<char>(value & 0xFF);
        packet[at + 1] = static_cast<char>(value >> 8);
    }
    packet += std::string(3000, 'm') + std::string(2, '\0');
    fs::remove(fs::path(dir_ / "ifc/outb/139c0001.flo"));
    WriteText(fs::path(dir_ / "ifc/outb/139c0001.out"), packet);
    TLoopbackListener listener;
    ChildProcess ifcico({IfcicoDir + "ifcico", "-I", cfg, "-a",
                         "127.0.0.1:" + std::to_string(listener.Port()), "-t0", "f1.n5020.z2"});
    plat::UniqueFd socket = listener.Accept();
    ASSERT_TRUE(socket.valid());
    TMailerThread* line = LineOn(std::move(socket), listener.Port(), false);
    // The handshake stage has counted the caller's TSYNC bytes on a real call. What ifcico does
    // after the packet over TCP is its own affair; the packet is what counts.
    auto packetWhole = [&] {
        for (const auto& entry : fs::directory_iterator(fs::path(dir_ / "in")))
            if (TestFileText(entry.path().string()) == packet) return true;
        return false;
    };
    RunFrom(*line, msStartFTS1, packetWhole);
    EXPECT_TRUE(packetWhole()) << LineLogText() << IfcicoLog();
    std::string log = LineLogText();
    for (const char* text :
         {"Establishing FTS-0001 transfer protocol", "   Address : 2:5020/2", "Mailer : ifcico"})
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
}
