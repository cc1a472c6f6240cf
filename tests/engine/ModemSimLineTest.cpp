// Dial-up lines on simulated modems in real time: the serial port on the simulator's
// pseudo-terminal with carrier and DTR on its side channel, the line stepped on the test's
// thread with its waits cut short so that two lines can take turns.

#include <fcntl.h>
#include <termios.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "config/records/DialupRecs.h"
#include "engine/session/BinaryLog.h"
#include "engine/traffic/TrafficHost.h"
#include "lines/SerialPort.h"
#include "tests/engine/ModemFixture.h"
#include "tests/support/ParsedScenario.h"
#include "tests/support/WaitFor.h"
#include "tests/support/modem/ModemSim.h"

namespace {

using enum TMailerState;

// The hang-up drops DTR, which ends a call in data mode.
const std::vector<std::string> SimCommands{"^`ATZ|", "ATA!", "ATDT", "!", "v`^`ATH0|", ""};
constexpr auto StepBound = std::chrono::seconds(15);

std::string EventList(const TModemSim& sim) {
    std::string list;
    for (const std::string& e : sim.Events()) list += e + "\n";
    return list;
}

class ModemSimLineTest : public ModemLineTest {
protected:
    void SetUp() override {
        ModemLineTest::SetUp();
        StartTickThread();
        modemId_ = AddModem(SimCommands);
    }
    void TearDown() override {
        StopTickThread();
        ModemLineTest::TearDown();
    }

    std::unique_ptr<TPort> OpenSim(const TModemSim& sim,
                                   const std::optional<TKeptSerialLine>& kept = std::nullopt) {
        std::string error;
        auto port = OpenSerialPort(sim.SlavePath(), plat::SerialLineSettings{}, false, error,
                                   dir_.Path().string(), sim.LinesPath(), kept);
        EXPECT_TRUE(port) << error;
        return port;
    }

    TMailerThread* SimLine(TModemSim& sim, const std::string& name, int32_t modemId = 0) {
        int32_t lineId = AddLine(name, name + ".log");
        {
            TCfgLock lock;
            static_cast<TLineRec*>(Cfg().Lines->GetById(lineId))->Refs.ModemId = modemId ? modemId : modemId_;
        }
        TMailerThread* line = MakeMailerThread(OpenSim(sim), lineId, nullptr);
        line->PortOpener = [this, &sim](TMailerThread& l) {
            return OpenSim(sim, l.Session().ExtApp.KeptLine);
        };
        // The line's own waits between steps are cut short, so that the lines take turns; the
        // pauses and the OK wait inside a step run their full time.
        line->Waiter = [](std::span<const TWaitHandle> handles, int32_t timeoutMs) {
            if (handles.size() > 1 && (timeoutMs < 0 || timeoutMs > 20)) timeoutMs = 20;
            return WaitEvtCount(static_cast<int>(handles.size()), handles.data(), timeoutMs);
        };
        return line;
    }

    // Steps the lines in turn until each has reached its state as its next one.
    bool RunUntil(std::vector<std::pair<TMailerThread*, TMailerState>> goals) {
        auto deadline = std::chrono::steady_clock::now() + StepBound;
        for (;;) {
            bool all = true;
            for (auto& [line, state] : goals) {
                if (line->NextState() == state) continue;
                all = false;
                if (line->Terminated) return false;
                Step(*line);
            }
            if (all) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
        }
    }

    // The poll taken at once, as the poll check after the modem's OK would take it.
    void Dial(TMailerThread& line) {
        line.Session().Poll = SomePoll();
        TLineStepper(line).SetNextState(msStartDial);
    }

    std::string LineLog(const std::string& name) { return TestFileText(Logs(name + ".log")); }

    // The station a line presents.
    void SetStation(TMailerThread& line, const std::string& name, const std::string& address) {
        TCfgLock lock;
        if (!Cfg().Stations) Cfg().Stations = std::make_unique<TStationColl>();
        auto station = std::make_unique<TStationRec>();
        station->SetDefault();
        station->Data->FreeAll();
        for (const std::string& text : {name, address, std::string("Sysop"), std::string("Loopback"),
                                        std::string("-Unpublished-"), std::string("CM,V34")})
            station->Data->Add(text);
        station->Id = Cfg().Stations->NewId();
        static_cast<TLineRec*>(Cfg().Lines->GetById(line.LineId()))->Refs.StationId = station->Id;
        (void)Cfg().Stations->Insert(std::move(station));
    }

    // Two stations with the real session parts on two bridged simulated modems: A (2:5020/2)
    // calls, B (2:5020/1) answers at the first ring; both idle once made. Nil when they did not
    // get there.
    struct TBridgedStations {
        TBridgedStations(const TModemScenario& scenario, const TempDir& dir)
            : SimA(scenario, dir / "a.lines"), SimB(scenario, dir / "b.lines"), Bridge(SimA, SimB) {}
        TModemSim SimA;
        TModemSim SimB;
        TModemBridge Bridge;
        TMailerThread* Caller = nullptr;
        TMailerThread* Answerer = nullptr;
    };
    std::unique_ptr<TBridgedStations> StartStations(const std::string& modemLines) {
        UseStationFiles();
        // The banners are the stations' own, not a file of the second configuration.
        UpdateMemVorIni([](TMemVorIni& ini) { ini.ExtBanner = false; });
        auto testEvents = LineServices().CreateEventProcessor;
        InstallSessionParts();
        LineServices().CreateEventProcessor = testEvents;
        atoms_.Ints[AtomRings] = 1;
        auto stations = std::make_unique<TBridgedStations>(
            Scenario("modem\n  ring-interval 300ms\n  register 12 3\n" + modemLines), dir_);
        stations->Caller = SimLine(stations->SimA, "A");
        stations->Answerer = SimLine(stations->SimB, "B");
        SetStation(*stations->Caller, "Station A", "2:5020/2");
        SetStation(*stations->Answerer, "Station B", "2:5020/1");
        if (!RunUntil({{stations->Caller, msIdleA}, {stations->Answerer, msIdleA}})) return nullptr;
        return stations;
    }

    // Steps both lines from the caller's dial until each has been through a call and is idle again.
    bool RunCall(TMailerThread& caller, TMailerThread& answerer) {
        auto idle = [](const TMailerThread& line) {
            return line.NextState() == msIdle || line.NextState() == msIdleA;
        };
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool callerBusy = false, answererBusy = false;
        while (std::chrono::steady_clock::now() < deadline) {
            for (TMailerThread* line : {&caller, &answerer}) {
                if (line->Terminated) return false;
                Step(*line);
            }
            callerBusy = callerBusy || !idle(caller);
            answererBusy = answererBusy || !idle(answerer);
            if (callerBusy && answererBusy && idle(caller) && idle(answerer)) return true;
        }
        return false;
    }

    static void WriteFile(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    int32_t modemId_ = 0;
};

struct TSimCase {
    const char* What;
    const char* Scenario;
    // Offer a poll (dial) or play the call "in".
    bool Dial;
    TMailerState Reached;
    const char* Logged;
    std::vector<std::string> Counted;
};

// One line on one simulated modem: init, dial results and an answered call. The lines take their
// call as soon as the modem said OK. Without the modem-lines channel (a pseudo-terminal alone, as
// a virtual modem is) the line takes its carrier from the modem's results and does the same;
// after the call it hangs up by the escape, since DTR reaches no modem, and is idle again.
TEST_F(ModemSimLineTest, ScenariosOnASimulatedModem) {
    const TSimCase cases[] = {
        {"busy", "dial 5551234\n  wait 50ms\n  result BUSY\n", true, msInit, "BUSY", {"busy BUSY"}},
        {"no carrier", "dial 5551234\n  result \"NO CARRIER\"\n", true, msInit, "NO CARRIER", {"no connect"}},
        {"connect",
         "dial 5551234\n  connect 33600/ARQ/V34/LAPM/V42BIS\n",
         true,
         msHSh_s1,
         "Dialing 5551234",
         {}},
        {"answered call",
         "modem\n  ring-interval 200ms\ncall in\n  ring 3\n  connect 31200/ARQ\n",
         false,
         msHSh_r1,
         "Answering call",
         {}},
    };
    atoms_.Ints[AtomRings] = 2;
    const int32_t escapeModem = AddModem({"ATZ|", "ATA!", "ATDT", "!", "~~~+++~~~ATH0|", ""});
    int n = 0;
    for (bool lines : {true, false}) {
        for (const TSimCase& c : cases) {
            SCOPED_TRACE(std::string(c.What) + (lines ? "" : " without modem lines"));
            polls_.Counted.clear();
            TModemSim sim(Scenario(c.Scenario), lines ? dir_ / Format("modem%d.lines", n) : std::string());
            std::string name = Format("L%d", n++);
            TMailerThread* line = SimLine(sim, name, lines ? 0 : escapeModem);
            ASSERT_TRUE(RunUntil({{line, msIdleA}})) << LineLog(name);
            EXPECT_TRUE(sim.Dtr());
            EXPECT_FALSE(line->Port()->DCD());
            if (c.Dial) {
                Dial(*line);
            } else {
                sim.PlayCall("in");
            }
            ASSERT_TRUE(RunUntil({{line, c.Reached}})) << LineLog(name) << MailerStateName(line->NextState());
            EXPECT_EQ(polls_.Counted, c.Counted);
            EXPECT_TRUE(Holds(LineLog(name), c.Logged)) << LineLog(name);
            if (c.Reached != msInit) {
                EXPECT_TRUE(sim.Dcd());
                EXPECT_TRUE(line->Port()->DCD());
                EXPECT_GT(line->Session().ConnectSpeed, 30000u);
                TLineStepper(*line).SetNextState(msSE_SessionAborted);
                ASSERT_TRUE(RunUntil({{line, msIdleA}})) << LineLog(name);
                EXPECT_TRUE(sim.SawEvent("hangup")) << EventList(sim);
                EXPECT_FALSE(sim.Dcd());
                EXPECT_FALSE(line->Port()->DCD());
            }
            EXPECT_FALSE(Holds(LineLog(name), "Carrier is still high!")) << LineLog(name);
            EndLine(line);
        }
    }
}

// Two lines on two bridged simulated modems: the caller dials, the answerer answers at the
// first ring, both reach the handshake stage; the handshake fails on both, and both hang up,
// write session.fail and initialise their modems again.
// A fax call at 19200 bps leaves the restore flag; msInit sets the port back to the speed it was
// opened with.
TEST_F(ModemSimLineTest, MsInitSetsThePortBackToItsOwnSpeedAfterAFaxCall) {
    TModemSim sim(Scenario("modem\n  ring-interval 300ms\n"), dir_ / "s.lines");
    TMailerThread* line = SimLine(sim, "S");
    ASSERT_TRUE(RunUntil({{line, msIdleA}})) << LineLog("S");
    auto deviceSpeed = [&sim] {
        plat::UniqueFd fd(::open(sim.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
        termios t{};
        return fd.valid() && ::tcgetattr(fd.get(), &t) == 0 ? ::cfgetospeed(&t) : B0;
    };
    auto* serial = dynamic_cast<TSerialPort*>(line->Port());
    ASSERT_NE(serial, nullptr);
    serial->SetBPS(19200);
    line->RestoreSpeed = true;
    ASSERT_EQ(deviceSpeed(), B19200);
    TLineStepper(*line).SetNextState(msInit);
    Step(*line);
    EXPECT_FALSE(line->RestoreSpeed);
    EXPECT_EQ(deviceSpeed(), B115200);
    EndLine(line);
}

TEST_F(ModemSimLineTest, TwoLinesCallEachOtherOverBridgedModems) {
    UpdateMemVorIni([](TMemVorIni& ini) { ini.SessionAbortedFlag = true; });
    atoms_.Ints[AtomRings] = 1;
    TModemScenario scenario = Scenario("modem\n  ring-interval 300ms\n  register 12 3\n");
    TModemSim simA(scenario, dir_ / "a.lines");
    TModemSim simB(scenario, dir_ / "b.lines");
    TModemBridge bridge(simA, simB);
    TMailerThread* caller = SimLine(simA, "A");
    TMailerThread* answerer = SimLine(simB, "B");
    ASSERT_TRUE(RunUntil({{caller, msIdleA}, {answerer, msIdleA}}));
    Dial(*caller);
    ASSERT_TRUE(RunUntil({{caller, msHSh_s1}, {answerer, msHSh_r1}}))
        << LineLog("A") << LineLog("B") << MailerStateName(caller->NextState())
        << MailerStateName(answerer->NextState());
    EXPECT_EQ(caller->DisplayString(TDisplayString::ConnectText), "33600/ARQ/V34/LAPM/V42BIS");
    EXPECT_EQ(answerer->Session().ConnectSpeed, 33600u);
    EXPECT_TRUE(Holds(LineLog("B"), "Answering call")) << LineLog("B");

    // What a failed handshake does on each side.
    TLineStepper(*caller).SetNextState(msSE_SessionAborted);
    TLineStepper(*answerer).SetNextState(msSE_SessionAborted);
    ASSERT_TRUE(RunUntil({{caller, msIdleA}, {answerer, msIdleA}})) << LineLog("A") << LineLog("B");
    EXPECT_TRUE(simA.SawEvent("hangup"));
    EXPECT_TRUE(simB.SawEvent("hangup") || simB.SawEvent("no carrier"));
    EXPECT_FALSE(simA.Dcd());
    EXPECT_TRUE(std::filesystem::exists(Flags("session.fail")));
    EXPECT_EQ(polls_.Counted, (std::vector<std::string>{"aborted"}));
    EXPECT_TRUE(Holds(LineLog("A"), "Session aborted"));
    EXPECT_TRUE(Holds(LineLog("B"), "Session aborted"));
    EndLine(caller);
    EndLine(answerer);
}

// Two stations on two bridged simulated modems at 33600 run whole sessions, the second line
// answering at the first ring: BinkP over the modem line, then, with the called node's NONIAGARA
// flag, EMSI then Hydra both ways at once, and with NOHYD and NODZA as well EMSI then ZedZap. Each call
// after the first starts with the handshakes again. The files arrive whole, the flow lists are
// done with, and each side writes a binary log record per session.
TEST_F(ModemSimLineTest, TwoStationsRunSessionsOverBridgedModems) {
    std::unique_ptr<TBridgedStations> stations = StartStations("");
    ASSERT_TRUE(stations);
    TMailerThread* caller = stations->Caller;
    TMailerThread* answerer = stations->Answerer;

    struct Round {
        const char* NodeFlags;
        const char* Protocol;
    } rounds[] = {{"CM,V34", "BinkP"},
                  {"CM,V34,NONIAGARA", "Hydra"},
                  {"CM,V34,NONIAGARA,NOHYD,NODZA", "ZedZap (Zmodem/8K)"}};
    for (size_t i = 0; i < std::size(rounds); ++i) {
        SCOPED_TRACE(rounds[i].Protocol);
        polls_.Flags = rounds[i].NodeFlags;
        polls_.Counted.clear();
        const std::string toB = Format("tob%d.bin", static_cast<int>(i));
        const std::string toA = Format("toa%d.bin", static_cast<int>(i));
        WriteFile(Home("files/" + toB), std::string(30000 + i, 'b') + "end");
        WriteFile(Home("files/" + toA), std::string(20000 + i, 'a') + "end");
        WriteFile(Home("outb/139c0001.flo"), Home("files/" + toB) + "\r\n");
        WriteFile(Home("outb/139c0002.flo"), Home("files/" + toA) + "\r\n");
        Dial(*caller);
        ASSERT_TRUE(RunCall(*caller, *answerer))
            << LineLog("A") << LineLog("B") << MailerStateName(caller->NextState()) << " "
            << MailerStateName(answerer->NextState());
        const std::string logA = LineLog("A"), logB = LineLog("B");
        const std::string established =
            std::string("Establishing ") + rounds[i].Protocol + " transfer protocol";
        EXPECT_TRUE(Holds(logA, established)) << logA;
        EXPECT_TRUE(Holds(logB, established)) << logB;
        EXPECT_EQ(polls_.Counted, (std::vector<std::string>{"done"})) << logA;
        EXPECT_TRUE(TestFileText(Home("in/" + toB)) == TestFileText(Home("files/" + toB))) << logB;
        EXPECT_TRUE(TestFileText(Home("in/" + toA)) == TestFileText(Home("files/" + toA))) << logA;
        EXPECT_FALSE(std::filesystem::exists(Home("outb/139c0001.flo")));
        EXPECT_FALSE(std::filesystem::exists(Home("outb/139c0002.flo")));
    }
    // A record of each side per session: the caller's called, the answerer's answered, both complete.
    const std::string records = TestFileText(BinaryLogPath());
    ASSERT_EQ(records.size(), 2 * std::size(rounds) * BinaryLogRecordSize);
    std::vector<uint8_t> flags;
    for (size_t at = 26; at < records.size(); at += BinaryLogRecordSize)
        flags.push_back(static_cast<uint8_t>(records[at]));
    std::sort(flags.begin(), flags.end());
    std::vector<uint8_t> expected(std::size(rounds), BinLogAnswered | BinLogCompleted);
    expected.resize(2 * std::size(rounds), BinLogCalled | BinLogCompleted);
    EXPECT_EQ(flags, expected);
    EndLine(caller);
    EndLine(answerer);
}

// A minimum CPS for incoming sessions against a call paced to 300 bytes a second: the answering
// side finds its receive too slow once the least time and bytes have passed and ends the
// session; the caller counts it as aborted, the file stays in its outbound.
TEST_F(ModemSimLineTest, AMinimumCpsEndsASlowIncomingSession) {
    UpdateMemVorIni([](TMemVorIni& ini) {
        ini.CPS_MinSecs = 1;
        ini.CPS_MinBytes = 256;
    });
    atoms_.Ints[AtomAcceptCpsMin] = 1000;
    std::unique_ptr<TBridgedStations> stations = StartStations("  rate 300\n");
    ASSERT_TRUE(stations);
    TMailerThread* caller = stations->Caller;
    TMailerThread* answerer = stations->Answerer;
    polls_.Flags = "CM,V34,NONIAGARA";
    WriteFile(Home("files/slow.bin"), std::string(20000, 's'));
    WriteFile(Home("outb/139c0001.flo"), Home("files/slow.bin") + "\r\n");
    Dial(*caller);
    ASSERT_TRUE(RunCall(*caller, *answerer))
        << MailerStateName(caller->NextState()) << " " << MailerStateName(answerer->NextState());
    EXPECT_TRUE(
        std::regex_search(LineLog("B"), std::regex("RX CPS too low \\(\\d+\\), should be at least 1000 - "
                                                   "disconnecting")))
        << LineLog("B");
    EXPECT_FALSE(Holds(LineLog("A"), "CPS too low")) << LineLog("A");
    EXPECT_EQ(polls_.Counted, (std::vector<std::string>{"aborted"})) << LineLog("A");
    EXPECT_FALSE(std::filesystem::exists(Home("in/slow.bin")));
    EXPECT_TRUE(std::filesystem::exists(Home("outb/139c0001.flo")));
    EndLine(caller);
    EndLine(answerer);
}

// A door that takes the port itself ("%Z") gets the line with its call up: the port closes
// without dropping DTR, the door talks to the remote on the device, and the port that opens
// again afterwards finds the carrier, DTR never having dropped. The port's plain close still
// hangs up.
TEST_F(ModemSimLineTest, DoorThatTakesThePortKeepsTheCallUp) {
    TModemSim sim(Scenario("dial 5551234\n  connect 33600/ARQ/V34\n"), dir_ / "modem.lines");
    TMailerThread* line = SimLine(sim, "D");
    ASSERT_TRUE(RunUntil({{line, msIdleA}})) << LineLog("D");
    Dial(*line);
    ASSERT_TRUE(RunUntil({{line, msHSh_s1}})) << LineLog("D") << MailerStateName(line->NextState());
    ASSERT_TRUE(sim.Dcd());

    line->Session().ExtApp.Command = "/bin/sh -c \"printf DOOR > " + sim.SlavePath() + "\" %Z";
    TLineStepper(*line).SetNextState(msExtApp_0);
    // The program's wait is a real one.
    auto cutWaits = std::move(line->Waiter);
    line->Waiter = nullptr;
    ASSERT_TRUE(StepUntil(*line, msInit, 10)) << LineLog("D") << MailerStateName(line->NextState());
    line->Waiter = std::move(cutWaits);
    EXPECT_TRUE(Holds(LineLog("D"), "Exit code = 0.")) << LineLog("D");
    // The simulated modem reads the pseudo-terminal on a thread of its own.
    EXPECT_TRUE(WaitUntil([&] { return sim.DataFromDte() == "DOOR"; }))
        << sim.DataFromDte() << LineLog("D") << EventList(sim);

    ASSERT_NE(line->Port(), nullptr);
    EXPECT_TRUE(WaitUntil([&] { return line->Port()->DCD(); }));
    EXPECT_TRUE(sim.Dcd());
    EXPECT_TRUE(sim.Dtr());
    const std::vector<std::string> events = sim.Events();
    for (const char* dropped : {"dtr 0", "hangup", "no carrier"})
        EXPECT_EQ(std::count(events.begin(), events.end(), dropped), 0) << dropped;

    line->ClosePort();
    EXPECT_TRUE(WaitUntil([&] { return !sim.Dtr() && sim.SawEvent("hangup"); }));
    EndLine(line);
}

} // namespace
