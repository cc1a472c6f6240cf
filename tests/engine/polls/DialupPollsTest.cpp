// Dial-up polls on simulated modems with the real polls list, outbound and nodelist: crash mail
// makes a poll, a line dials the node's ways in turn (BUSY, then NO CARRIER, then a bridged modem
// whose line answers), the counts and polls.log follow each attempt, and the session that gets
// through ends the poll and the node's outbound. A node on Hold is dialled only by a manual poll.
// The lines are stepped on the test's thread in real time, their waits cut short so that they
// take turns.

#include <filesystem>
#include <fstream>

#include "config/imports/ImportedOverrides.h"
#include "config/nodelist/AdvNodeLookup.h"
#include "config/nodelist/NdlCompilation.h"
#include "config/nodelist/NodeLookup.h"
#include "config/records/DialupRecs.h"
#include "config/records/MiscRecs.h"
#include "config/records/NodeRecs.h"
#include "core/ftn/OnlineTimes.h"
#include "engine/Mailer.h"
#include "engine/log/LogContainer.h"
#include "engine/polls/FidoPolls.h"
#include "engine/polls/OutMgrThread.h"
#include "lines/SerialPort.h"
#include "tests/engine/ModemFixture.h"
#include "tests/support/WaitFor.h"
#include "tests/support/modem/ModemBridge.h"
#include "tests/support/modem/ModemSim.h"
#include "tests/tools/BinkdNode.h"

namespace fs = std::filesystem;

namespace {

using enum TMailerState;

// The outbound file names carry this address in hex: net 5020 is 139c and node 1 is 0001, which
// gives 139c0001.
const TFidoAddress StationB{2, 5020, 1, 0};
const TFidoAddress HeldNode{2, 5020, 3, 0};

// The hang-up drops DTR, which ends a call in data mode.
const std::vector<std::string> SimCommands{"^`ATZ|", "ATA!", "ATDT", "!", "v`^`ATH0|", ""};

// B's first two numbers do not get through; the third is not scripted, so it rings the bridged
// modem of line B. The held node is always busy.
const char* const Scenario = "modem\n  ring-interval 300ms\n  register 12 3\n"
                             "dial *5550001\n  wait 50ms\n  result BUSY\n"
                             "dial *5550002\n  result \"NO CARRIER\"\n"
                             "dial *5550009\n  result BUSY\n";

// The Zone and Host entries supply the 2:5020 for the two node entries below them. Node 3 carries
// the Hold keyword, which keeps its crash mail from being dialled without a manual poll.
const std::string Nodelist = "Zone,2,Zone,Loop,Sysop,-Unpublished-,300,CM\r\n"
                             "Host,5020,Net,Loop,Sysop,-Unpublished-,300,CM\r\n"
                             ",1,Station_B,Loop,Sysop_B,7-095-555-0001,33600,CM,V34\r\n"
                             "Hold,3,Held_Node,Loop,Sysop_C,7-095-555-0009,33600,CM,V34\r\n";

// Joins the real polls list, nodelist and session parts to modem lines that move only when the
// test steps them. A test makes its lines with SimLine, brings them to idle, and then runs
// StepUntil with a text expected in polls.log, so the log is both the clock of the test and the
// main thing it checks.
class DialupPollsTest : public ModemLineTest {
protected:
    // The nodelist is compiled before the overrides that refer to its nodes are set, and the polls
    // log is open before the polls list is created, so that the first poll can already be logged.
    void SetUp() override {
        ModemLineTest::SetUp();
        StartTickThread();
        UseStationFiles();
        UpdateMemVorIni([](TMemVorIni& ini) {
            ini.ExtBanner = false;
            // These limits show up in polls.log as the second number of an outbound poll's count:
            // the first busy call reads "BUSY [1/3]". A manual poll shows "[1+]" instead.
            ini.PollsFlags.Busy = 3;
            ini.PollsFlags.NoC = 3;
            ini.PollsFlags.Fail = 3;
            ini.PollsFlags.StandOff = 1;
            ini.PollsFlags.Retry = 1;
        });
        // InstallSessionParts sets up the program's own services, so the event processor factory
        // of the test is kept across the call and put back. The atoms_ values set below belong to
        // the test's side.
        auto testEvents = LineServices().CreateEventProcessor;
        InstallSessionParts();
        LineServices().CreateEventProcessor = testEvents;
        atoms_.Ints[AtomRings] = 1;
        modemId_ = AddModem(SimCommands);
        CompileNodelist();
        {
            TCfgLock lock;
            // Local numbers are dialled without the city code.
            Cfg().NodelistData = std::make_unique<TNodelistData>();
            // A prefix and its replacement are paired by position, so the two Add calls belong
            // together. With the empty replacement 7-095-555-0001 loses its first part and is
            // dialled as 5550001, the form that the scenario and the log checks use.
            Cfg().NodelistData->PhonePrefixes->Add("7-095-");
            Cfg().NodelistData->PhoneReplacements->Add("");
            Cfg().DialupNodeOvrs = std::make_unique<TDialupNodeOvrColl>();
            auto ovr = std::make_unique<TNodeOvr>();
            ovr->Addr = StationB;
            // Three ways for one node, tried in this order. The scenario answers the first with
            // BUSY and the second with NO CARRIER, and leaves the third to ring line B.
            ovr->Ovr = "7-095-555-0001,CM 7-095-555-0002,CM 7-095-555-0003,CM";
            Cfg().DialupNodeOvrs->Add(std::move(ovr));
        }
        OpenPollsLog(Logs("polls.log"));
        CreateFidoPolls();
    }
    void TearDown() override {
        // Only a test that looks at the outbound view creates the manager. Its thread is stopped
        // and waited for before the polls list and the caches go away beneath it.
        if (manager_) {
            manager_->Stop();
            (void)manager_->WaitFor();
            manager_.reset();
        }
        DoneFidoPolls();
        ClosePollsLog();
        StopTickThread();
        // A list imported by a test would give the nodes of the next one its ways.
        ImportedOverrides(true).Exchange(nullptr).reset();
        ClearNodeCache();
        // The lookup is closed and opened again without a file name, so that it no longer refers
        // to the compiled list in this test's directory.
        DoneNdlUtil();
        SetNodelistFile("");
        InitNdlUtil();
        ModemLineTest::TearDown();
    }

    // Writes the text nodelist, compiles it and makes it the one that lookups use. The lookup is
    // pointed at the output name before the compilation creates that file.
    void CompileNodelist() {
        const std::string list = dir_ / "nodelist.001";
        std::ofstream(list, std::ios::binary) << Nodelist;
        DoneNdlUtil();
        SetNodelistFile(dir_ / "nodelist.bin");
        InitNdlUtil();
        TCompileJob job;
        job.Files = {list};
        job.DefaultZone = 2;
        job.OutFile = dir_ / "nodelist.bin";
        TNdlCompilation compilation(job);
        // The stop flag stays false, so the compilation is never asked to break off.
        const std::atomic<bool> stop{false};
        ASSERT_TRUE(compilation.Run(stop));
        // What was looked up earlier is dropped, so that the nodes are found in the list just
        // compiled.
        FreeNodeController();
        ClearNodeCache();
    }

    // Opens the simulator's end of the line as a serial port. A failure is recorded with its
    // reason, but the empty port is still returned to the caller.
    std::unique_ptr<TPort> OpenSim(const TModemSim& sim) {
        std::string error;
        auto port = OpenSerialPort(sim.SlavePath(), plat::SerialLineSettings{}, false, error,
                                   dir_.Path().string(), sim.LinesPath(), std::nullopt);
        EXPECT_TRUE(port) << error;
        return port;
    }

    // A line on the simulator presenting the station's address; restriction: the scheme it calls
    // under (nil: the line's default).
    TMailerThread* SimLine(TModemSim& sim, const std::string& name, const std::string& address,
                           const char* forbidden = nullptr) {
        int32_t lineId = AddLine(name, name + ".log");
        {
            TCfgLock lock;
            auto* rec = static_cast<TLineRec*>(Cfg().Lines->GetById(lineId));
            rec->Refs.ModemId = modemId_;
            if (!Cfg().Stations) Cfg().Stations = std::make_unique<TStationColl>();
            auto station = std::make_unique<TStationRec>();
            station->SetDefault();
            // The default strings are cleared first because the station data is positional: name,
            // address, sysop, place, phone and flags, in that order.
            station->Data->FreeAll();
            for (const std::string& text :
                 {"Station " + name, address, std::string("Sysop"), std::string("Loopback"),
                  std::string("-Unpublished-"), std::string("CM,V34")})
                station->Data->Add(text);
            // The id is taken before the station moves into the collection, and the line record
            // refers to the station by that id alone. The restriction scheme below is linked in
            // the same way.
            station->Id = Cfg().Stations->NewId();
            rec->Refs.StationId = station->Id;
            (void)Cfg().Stations->Insert(std::move(station));
            if (forbidden) {
                if (!Cfg().Restricts) Cfg().Restricts = std::make_unique<TRestrictColl>();
                auto scheme = std::make_unique<TRestrictionRec>();
                scheme->Data->Forbidden->Add(forbidden);
                scheme->Id = Cfg().Restricts->NewId();
                rec->Refs.RestrictId = scheme->Id;
                (void)Cfg().Restricts->Insert(std::move(scheme));
            }
        }
        // The line is made only after the block above has completed its records and released the
        // configuration lock.
        TMailerThread* line = MakeMailerThread(OpenSim(sim), lineId, nullptr);
        // The opener keeps a reference to the simulator, so the simulator must outlive the line.
        // The tests declare it first and call EndLine before it goes out of scope.
        line->PortOpener = [this, &sim](TMailerThread&) { return OpenSim(sim); };
        line->Waiter = [](std::span<const TWaitHandle> handles, int32_t timeoutMs) {
            // Waits on several handles are cut to 20 ms, the endless ones included: -1 and 30000
            // both become 20, while 5 stays 5. A wait on a single handle keeps its full time.
            // Without the cut, one waiting line would hold up the other on the shared thread.
            if (handles.size() > 1 && (timeoutMs < 0 || timeoutMs > 20)) timeoutMs = 20;
            return WaitEvtCount(static_cast<int>(handles.size()), handles.data(), timeoutMs);
        };
        return line;
    }

    // Steps the lines in turn until done() holds, within the bound.
    bool StepUntil(const std::vector<TMailerThread*>& lines, const std::function<bool()>& done,
                   std::chrono::seconds bound = std::chrono::seconds(30)) {
        // The deadline is fixed once for the whole run. It is looked at between rounds, so a round
        // in progress is finished even when the time is up.
        auto deadline = std::chrono::steady_clock::now() + bound;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            for (TMailerThread* line : lines) {
                // A terminated line can make no more progress, so the wait fails at once instead
                // of running to its bound.
                if (line->Terminated) return false;
                Step(*line);
            }
        }
        return true;
    }
    // All the lines have to be about to enter msIdleA at the same check; one that was idle earlier
    // and has moved on does not count.
    bool Idle(const std::vector<TMailerThread*>& lines) {
        return StepUntil(lines, [&] {
            for (TMailerThread* line : lines)
                if (line->NextState() != msIdleA) return false;
            return true;
        });
    }

    std::string PollsLogText() const { return TestFileText(Logs("polls.log")); }
    // Returns a condition that reads the log file anew at every call and owns its copy of the
    // text. StepUntil takes it as it is; the added () in the checks evaluates it on the spot.
    std::function<bool()> PollsLogHas(const std::string& text) const {
        return [this, text] { return PollsLogText().find(text) != std::string::npos; };
    }
    std::string LineLog(const std::string& name) const { return TestFileText(Logs(name + ".log")); }
    std::string AllLogs() const { return PollsLogText() + LineLog("A") + LineLog("B"); }

    // Keeps the order of the simulator's events, so comparing the result checks the sequence of
    // the calls and that there were no extra ones.
    static std::vector<std::string> Dialled(const TModemSim& sim) {
        std::vector<std::string> dials;
        for (const std::string& e : sim.Events())
            if (e.starts_with("dial ")) dials.push_back(e);
        return dials;
    }
    // A snapshot that is not there yet counts as one without the node, which lets the callers
    // simply wait for the first scan.
    static bool HasNode(const std::unique_ptr<TOutNodeColl>& snapshot, const TFidoAddress& addr) {
        for (int64_t i = 0; snapshot && i < snapshot->Count(); ++i)
            if (snapshot->At(i)->Address == addr) return true;
        return false;
    }

    int32_t modemId_ = 0;
    // "Outbound Manager", scanning for the window's outbound view.
    std::unique_ptr<TOutMgrThread> manager_;
};

TEST_F(DialupPollsTest, CrashMailIsDialledWayByWayUntilASessionEndsThePoll) {
    // 58 bytes in place of a packet header, 2000 of text and the two zero bytes that close a
    // packet: 2060 bytes, compared whole on arrival.
    const std::string packet = std::string(58, '\x02') + std::string(2000, 'm') + std::string(2, '\0');
    std::ofstream(Home("outb/139c0001.cut"), std::ios::binary) << packet;
    const std::string file = std::string(20000, 'f') + "end\n";
    std::ofstream(Home("tob.txt"), std::ios::binary) << file;
    // The .cut file is itself the mail, whereas the .clo file only lists the path of a file to
    // send. Both are crash mail for node 1, so one session has to deliver both; node 3 gets a
    // packet only.
    std::ofstream(Home("outb/139c0001.clo"), std::ios::binary) << Home("tob.txt") << "\r\n";
    std::ofstream(Home("outb/139c0003.cut"), std::ios::binary) << packet;
    manager_ = std::make_unique<TOutMgrThread>();
    manager_->SetSuspended(false);
    // The first scan has to have seen the mail before any line is made.
    ASSERT_TRUE(WaitUntil([&] { return HasNode(manager_->Snapshot(), StationB); }));

    TModemScenario scenario = [] {
        std::string error;
        std::optional<TModemScenario> s = TModemScenario::Parse(Scenario, error);
        EXPECT_TRUE(s) << error;
        // A scenario that does not parse is recorded as a failure and replaced by an empty one, so
        // the lambda always has something to return.
        return s.value_or(TModemScenario{});
    }();
    TModemSim simA(scenario, dir_ / "a.lines");
    TModemSim simB(scenario, dir_ / "b.lines");
    TModemBridge bridge(simA, simB);
    // A is the calling side. Both lines belong to this one process and share its directories,
    // polls list and polls.log.
    TMailerThread* a = SimLine(simA, "A", "2:5020/2");
    // B answers and never calls: its scheme forbids every node of the net.
    TMailerThread* b = SimLine(simB, "B", "2:5020/1", "2:5020/*");
    const std::vector<TMailerThread*> lines{a, b};
    ASSERT_TRUE(Idle(lines)) << AllLogs();

    // Each wait ends at the first log text of its attempt, so the counts can be checked between
    // the second dial and the third.
    ASSERT_TRUE(StepUntil(lines, PollsLogHas("2:5020/1 - BUSY [1/3]"))) << AllLogs();
    EXPECT_TRUE(PollsLogHas("+Poll/Outb  2:5020/1  (5550001,")()) << PollsLogText();
    EXPECT_TRUE(PollsLogHas("Dialing  2:5020/1  (5550001)")()) << PollsLogText();
    ASSERT_TRUE(StepUntil(lines, PollsLogHas("2:5020/1 - no connect [1/3]"))) << AllLogs();
    {
        // The list's mutex is held for as long as the found poll is used, since Find returns a
        // plain pointer into the list.
        std::lock_guard guard(FidoPolls()->Mutex());
        const TFidoPoll* poll = FidoPolls()->Find(StationB);
        ASSERT_NE(poll, nullptr);
        // Each result has its own counter: BUSY raised the first and NO CARRIER the second, so
        // both stand at 1 after two dials and neither has reached its limit of 3.
        EXPECT_EQ(poll->BusyCount, 1u);
        EXPECT_EQ(poll->NoConnectCount, 1u);
        EXPECT_EQ(poll->AbortedCount, 0u);
    }
    // The longer bound covers the ringing, the handshake and the transfer of both files.
    ASSERT_TRUE(StepUntil(lines, PollsLogHas("-Poll/OK  2:5020/1"), std::chrono::seconds(60))) << AllLogs();
    EXPECT_EQ(Dialled(simA), (std::vector<std::string>{"dial 5550001", "dial 5550002", "dial 5550003"}));
    EXPECT_TRUE(Dialled(simB).empty());
    const std::string log = PollsLogText();
    // A missing Dialing entry fails this as well, because find then returns npos, the largest
    // value there is.
    EXPECT_LT(log.find("Dialing  2:5020/1  (5550003)"), log.find("2:5020/1 - session complete")) << log;
    bool packetIn = false, fileIn = false;
    // What A sent turns up in the inbound of this same station, because B receives into it. The
    // files are recognised by content, whatever names they were given.
    for (const auto& [name, content] : DirectoryFiles(Home("in"))) {
        packetIn = packetIn || content == packet;
        fileIn = fileIn || content == file;
    }
    EXPECT_TRUE(packetIn) << LineLog("B");
    EXPECT_TRUE(fileIn) << LineLog("B");
    for (const char* gone : {"outb/139c0001.cut", "outb/139c0001.clo"})
        EXPECT_FALSE(fs::exists(Home(gone))) << gone;
    // The last snapshot may be older than the session, so a new scan is asked for. Both conditions
    // are tested on one snapshot: the mail for B has gone and that of the held node is still
    // there.
    manager_->RequestRescan();
    EXPECT_TRUE(WaitUntil([&] {
        auto snapshot = manager_->Snapshot();
        return !HasNode(snapshot, StationB) && HasNode(snapshot, HeldNode);
    }));

    // The held node's crash mail has its poll all along, but only a manual one is dialled.
    EXPECT_EQ(log.find("Dialing  2:5020/3"), std::string::npos) << log;
    {
        std::lock_guard guard(FidoPolls()->Mutex());
        TFidoPoll* held = FidoPolls()->Find(HeldNode);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->Kind, PollKindOutb);
        // The trace gives the reasons why line A does not dial this poll, and the Hold status
        // comes first among them.
        std::vector<std::string> trace = TracePoll(*FidoPolls(), *held, {LineAsker(*a)}, CurrentUtcSlot());
        ASSERT_FALSE(trace.empty());
        EXPECT_EQ(trace[0], "The node has Hold status in the nodelist. Use manual poll to connect anyway.");
    }
    // The manual request goes to a node that already has an outbound poll. Its number, 5550009, is
    // scripted as BUSY, so the attempt shows in the log without a session.
    FidoPolls()->AddPoll(HeldNode, PollKindManual);
    RecalcAllPolls();
    ASSERT_TRUE(StepUntil(lines, PollsLogHas("2:5020/3 - BUSY [1+]"))) << AllLogs();
    EXPECT_TRUE(PollsLogHas("Dialing  2:5020/3  (5550009)")()) << PollsLogText();
    EXPECT_TRUE(Dialled(simB).empty());
    {
        std::lock_guard guard(FidoPolls()->Mutex());
        EXPECT_EQ(FidoPolls()->Find(StationB), nullptr) << "nothing is left that calls B again";
    }
    // The lines end while the simulators and the bridge they use still exist.
    EndLine(a);
    EndLine(b);
}

// The dial-up nodes file is read again (DUPOVR.OK) while a poll waits for its next dial: that
// dial takes the number of the new file, not the one the poll was made with.
TEST_F(DialupPollsTest, AReimportedDialupNodesFileGivesAWaitingPollItsNewNumber) {
    const std::string nodes = Home("nodes.lst");
    {
        TCfgLock lock;
        // The three ways from SetUp are removed, so that the file named in AuxFile is the only
        // source of numbers for the node.
        Cfg().DialupNodeOvrs->FreeAll();
        Cfg().DialupNodeOvrs->AuxFile = "nodes.lst";
    }
    std::ofstream(nodes, std::ios::binary) << "2:5020/1 | 7-095-555-0001,CM\n";
    fs::permissions(nodes, fs::perms::owner_read | fs::perms::owner_write);
    // The first import gives the node the number 5550001 before the poll is made.
    ReimportListFile(TListFile::DialupNodes);
    TModemScenario scenario = [] {
        std::string error;
        std::optional<TModemScenario> s = TModemScenario::Parse(Scenario, error);
        EXPECT_TRUE(s) << error;
        return s.value_or(TModemScenario{});
    }();
    TModemSim sim(scenario, dir_ / "a.lines");
    TMailerThread* a = SimLine(sim, "A", "2:5020/2");
    ASSERT_TRUE(Idle({a})) << AllLogs();
    FidoPolls()->AddPoll(StationB, PollKindManual);
    RecalcAllPolls();
    // After this BUSY the poll stays in the list and waits for its next attempt, which is the
    // moment at which the file has to change.
    ASSERT_TRUE(StepUntil({a}, PollsLogHas("2:5020/1 - BUSY [1+]"))) << AllLogs();

    std::ofstream(nodes, std::ios::binary | std::ios::trunc) << "2:5020/1 | 7-095-555-0002,CM\n";
    ReimportListFile(TListFile::DialupNodes);
    // Only 5550002 is scripted as NO CARRIER, so "no connect" already points to the new number.
    // The list of dials below confirms that the old one was not tried a second time.
    ASSERT_TRUE(StepUntil({a}, PollsLogHas("2:5020/1 - no connect"), std::chrono::seconds(60))) << AllLogs();
    EXPECT_EQ(Dialled(sim), (std::vector<std::string>{"dial 5550001", "dial 5550002"}));
    EndLine(a);
}

} // namespace
