#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "config/inbound/BadWazoo.h"
#include "core/text/xText.h"
#include "engine/line/MlrEvt.h"
#include "engine/modem/ModemIo.h"
#include "resources/LngIds.h"
#include "tests/engine/LineFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Holds.h"

namespace fs = std::filesystem;
using enum TMailerState;

namespace {

std::string WindowLog(TMailerThread& line) {
    bool truncated = false;
    return LineWindowLog(line, truncated);
}

} // namespace

// A dial-up line starts, logs its begin and reaches idle; its state file exists while it runs,
// its status reaches the dispatcher, and the program's stop ends it through msInit.
TEST_F(LineTest, DialupLineRunsFromStartToIdleAndEndsWhenTheProgramStops) {
    int32_t id = AddLine("Line 1", "line1.log");
    TMailerThread* line = MakeDialup(id);
    EXPECT_EQ(line->LineName(), "Line 1");
    EXPECT_EQ(line->LineNumber(), 1);
    EXPECT_EQ(line->NextState(), msStart);
    ASSERT_TRUE(StepUntil(*line, msIdle));
    EXPECT_TRUE(fs::exists(Flags("active.Line 1")));
    TLineSnapshot snapshot = CopyLineSnapshot(*line);
    EXPECT_TRUE(snapshot.Status.Valid);
    EXPECT_EQ(snapshot.Status.StatusId, LngStatusIdle);
    EXPECT_EQ(snapshot.Display[static_cast<size_t>(TDisplayString::StatusText)], "Idle");
    EXPECT_TRUE(snapshot.AnswerAllowed);
    EXPECT_FALSE(snapshot.NoPort);
    EXPECT_GE(dispatcher_->Sink->Count(WM_UPDATE_VIEWS), 1);
    auto titles = dispatcher_->Sink->PayloadsOf<TProgramTitle>(WM_PROGRAM_TITLE);
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.back()->Title, "Idle");
    std::string log = TestFileText(Logs("line1.log"));
    EXPECT_TRUE(Holds(log, "Using log file " + Logs("line1.log"))) << log;
    EXPECT_TRUE(Holds(log, std::string("Begin v") + VersionText + "\r\n")) << log;

    PostLineCommand(*line, TLineCommand::OperatorTerminate);
    ASSERT_TRUE(StepUntil(*line, msDone));
    EXPECT_TRUE(line->Terminated);
    EndLine(line);
    EXPECT_EQ(MailerThreadCount(), 0);
    EXPECT_FALSE(fs::exists(Flags("active.Line 1")));
    EXPECT_EQ(dispatcher_->Sink->Count(WM_LINE_ENDED), 1);
    log = TestFileText(Logs("line1.log"));
    EXPECT_LT(log.find("Closed by system operator"), log.find(" End\r\n")) << log;
}

// msInit ends the line for each reason of the program's stop.
TEST_F(LineTest, MsInitEndsTheLineWhenTheProgramStops) {
    enum class Why { WindowGone, NotKeepRunning, CloseFlag };
    for (Why why : {Why::WindowGone, Why::NotKeepRunning, Why::CloseFlag}) {
        TMailerThread* line = MakeDialup(AddLine("L", ""));
        ASSERT_TRUE(StepUntil(*line, msIdle));
        if (why == Why::WindowGone) SetMainWindowGone(true);
        if (why == Why::NotKeepRunning) line->KeepRunning = false;
        if (why == Why::CloseFlag) line->CloseLine = true;
        TLineStepper(*line).SetNextState(msInit);
        Step(*line);
        EXPECT_TRUE(line->Terminated) << static_cast<int>(why);
        EXPECT_EQ(line->NextState(), msDone);
        EndLine(line);
        SetMainWindowGone(false);
    }
}

// Commands run one per wait, without a wait between them, and the modem command mode is taken
// only in the states that allow it.
TEST_F(LineTest, QueuedCommandsRunOneAtATimeWhereTheStateAllowsThem) {
    int allowed = 0;
    for (int s = 0; s < MailerStateCount; ++s)
        allowed += CanEnterCmdMode(static_cast<TMailerState>(s)) ? 1 : 0;
    EXPECT_EQ(allowed, 5);

    TMailerThread* line = MakeDialup(AddLine("L", ""));
    ASSERT_TRUE(StepUntil(*line, msIdle));
    uint32_t before = VirtualMs();
    PostLineCommand(*line, TLineCommand::Skip);
    PostLineCommand(*line, TLineCommand::Refuse);
    Step(*line);
    EXPECT_TRUE(line->Session().SkipRequested);
    EXPECT_FALSE(line->Session().RefuseRequested);
    Step(*line);
    EXPECT_TRUE(line->Session().RefuseRequested);
    EXPECT_EQ(VirtualMs(), before);
    EXPECT_TRUE(Holds(WindowLog(*line), "Skipping"));

    HWND window = RegisterWindow(dispatcher_->Sink);
    PostEnterModemCommands(*line, window);
    Step(*line);
    EXPECT_EQ(line->NextState(), msModemCmdIdle);
    EXPECT_EQ(dispatcher_->Sink->Count(WM_MODEM_COMMAND_MODE), 1);
    EXPECT_EQ(line->Status().StatusId, LngStatusText);
    // In command mode already: the second request is not taken.
    PostEnterModemCommands(*line, window);
    Step(*line);
    Step(*line);
    EXPECT_EQ(dispatcher_->Sink->Count(WM_MODEM_COMMAND_MODE), 1);
    UnregisterWindow(window);

    // Polls recalculation is taken in idle only.
    TLineStepper(*line).SetNextState(msIdle);
    PostLineCommand(*line, TLineCommand::PollsRecalc);
    Step(*line);
    EXPECT_EQ(line->NextState(), msCheckOut);

    // The operator's reset sends the line to its cancel state, whatever it was doing.
    PostLineCommand(*line, TLineCommand::Cancel);
    Step(*line);
    EXPECT_EQ(line->NextState(), msCancel);
}

// The operator's toss (the window's "Toss badwazoo") moves a complete partial receive into the
// inbound at once, on the line's own thread.
TEST_F(LineTest, TheOperatorsTossMovesACompletePartialReceiveIntoTheInbound) {
    UseStationFiles();
    TMailerThread* line = MakeDialup(AddLine("L", ""));
    ASSERT_TRUE(StepUntil(*line, msIdle));
    {
        auto lock = BWZList()->Locked();
        TBWZRec* entry = AddBWZRec("whole.pkt", 4, 1700000000, TFidoAddress{2, 5020, 1, 0}, false);
        entry->Received = 4;
        std::ofstream(BWZDataFileName(*entry)) << "data";
    }
    PostLineCommand(*line, TLineCommand::TossBadWazoo);
    Step(*line);
    EXPECT_EQ(TestFileText(Home("in/whole.pkt")), "data");
    EXPECT_EQ(BWZList()->Count(), 0);
}

// The public timer, the session timer and the idle re-init timer move the state when they run
// out, on virtual time; the idle re-init of the modem clears a public timer still running.
TEST_F(LineTest, TimersMoveTheStateWhenTheyExpire) {
    UpdateMemVorIni([](TMemVorIni& ini) { ini.InitTime = 600; });
    TMailerThread* line = MakeDialup(AddLine("L", ""));
    line->PortOpener = [](TMailerThread&) { return IdleModemPort(); };
    ASSERT_TRUE(StepUntil(*line, msIdle));
    line->SetPublicTimer(300, msCancel);
    uint32_t start = VirtualMs();
    ASSERT_TRUE(StepUntil(*line, msCancel));
    EXPECT_GE(VirtualMs() - start, 300'000u);
    EXPECT_FALSE(TimerInstalled(line->PublicTimer()));
    ASSERT_TRUE(StepUntil(*line, msIdle));

    line->SetSessionTimerMs(60'000, msError);
    ASSERT_TRUE(StepUntil(*line, msError));
    ASSERT_TRUE(StepUntil(*line, msIdle));

    start = VirtualMs();
    line->SetPublicTimer(900, msCancel);
    ASSERT_TRUE(StepUntil(*line, msInitModemA));
    // The re-init time counts from the modem's OK, two seconds before the line went idle.
    EXPECT_GE(VirtualMs() - start, 598'000u);
    EXPECT_LT(VirtualMs() - start, 900'000u);
    ASSERT_TRUE(StepUntil(*line, msIdle));
    EXPECT_FALSE(TimerInstalled(line->PublicTimer()));

    // The operator's extra time is capped at 999 seconds, also from a stopped timer.
    line->ClearPublicTimer();
    for (int i = 0; i < 40; ++i) TMlrEvtIncTmrPublic().Run(*line);
    EXPECT_EQ(TimerLeftSecs(line->PublicTimer()), 999u);
}

// The first modem error closes the port and opens it again; the next one waits for the
// re-init; a port that does not open again shuts the line down.
TEST_F(LineTest, AnErrorReopensThePortOnceAndAFailedOpenEndsTheLine) {
    TMemoryPort* port = nullptr;
    TMailerThread* line = MakeDialup(AddLine("L", "l.log"), &port);
    int opened = 0;
    bool opens = true;
    line->PortOpener = [&](TMailerThread&) -> std::unique_ptr<TPort> {
        ++opened;
        return opens ? IdleModemPort() : nullptr;
    };
    ASSERT_TRUE(StepUntil(*line, msIdle));
    line->PostEvent(std::make_unique<TMlrEvtChStatus>(msError));
    ASSERT_TRUE(StepUntil(*line, msError));
    ASSERT_TRUE(StepUntil(*line, msInit));
    EXPECT_EQ(opened, 1);
    ASSERT_TRUE(StepUntil(*line, msIdle));

    line->ModemErrorSeen = true;
    line->PostEvent(std::make_unique<TMlrEvtChStatus>(msError));
    ASSERT_TRUE(StepUntil(*line, msError));
    uint32_t start = VirtualMs();
    ASSERT_TRUE(StepUntil(*line, msInit));
    EXPECT_EQ(opened, 1);
    EXPECT_GE(VirtualMs() - start, line->Timeouts()[3] * 1000);
    ASSERT_TRUE(StepUntil(*line, msIdle));

    opens = false;
    line->PostEvent(std::make_unique<TMlrEvtChStatus>(msError));
    ASSERT_TRUE(StepUntil(*line, msDone));
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(line->Port(), nullptr);
    EndLine(line);
    EXPECT_TRUE(Holds(TestFileText(Logs("l.log")), "Failed to open port - shutting down line"));
}

// Line errors that the port lists are written to the line log when the wake event fires.
TEST_F(LineTest, PortErrorsAreLoggedWhenTheLineWakes) {
    TMemoryPort* port = nullptr;
    TMailerThread* line = MakeDialup(AddLine("L", ""), &port);
    ASSERT_TRUE(StepUntil(*line, msIdle));
    port->AddComError(CE_FRAME | CE_BREAK, 1234, 5);
    Step(*line);
    line->FlushLineLog();
    std::string expected = "ComError CE_BREAK|CE_FRAME, In=" + IntToStrSep(1234) + "b, OutB=5b";
    EXPECT_TRUE(Holds(WindowLog(*line), expected)) << WindowLog(*line);
    EXPECT_EQ(port->ComErrors()->Count(), 0);
}

// The port dropped the line because its output overflowed: the log says that, and the session's
// end does not call it a carrier loss.
TEST_F(LineTest, AnOutputOverflowIsLoggedAsOneAndNotAsACarrierLoss) {
    TMemoryPort* port = nullptr;
    TMailerThread* line = MakeDialup(AddLine("L", ""), &port);
    ASSERT_TRUE(StepUntil(*line, msIdle));
    port->AddComError(CE_TXFULL, 0, 32000);
    TLineStepper(*line).SetNextState(msCarrierLost);
    Step(*line);
    line->FlushLineLog();
    const std::string log = WindowLog(*line);
    EXPECT_TRUE(Holds(log, "Port output buffer overflow: the remote does not take what is sent (32000 bytes "
                           "waiting) - disconnecting"))
        << log;
    EXPECT_FALSE(Holds(log, "Carrier lost")) << log;
    EXPECT_FALSE(Holds(log, "ComError")) << log;
}

// The program's stop ends a line's thread in the middle of a session, before msInit: its line
// log and ipdaemon.log still tell the session's end.
TEST_F(LineTest, ASessionCutByTheShutdownEndsItsLogs) {
    struct TRecordingDaemonLog : TLineDaemonLog {
        void Log(std::string_view text) override { Lines.emplace_back(text); }
        std::vector<std::string> Lines;
    } daemonLog;
    LineServices().DaemonLog = &daemonLog;
    TMailerThread* line = MakeIp(ProtCoreBinkP);
    ASSERT_TRUE(line->SessionSetup());
    line->Terminated = true;
    EndLine(line);
    ResetLineDaemonLog();
    const std::string log = TestFileText(Logs("IP_1.LOG"));
    EXPECT_LT(log.find("Session cut by the mailer's shutdown"), log.find(" End\r\n")) << log;
    EXPECT_EQ(
        std::count(daemonLog.Lines.begin(), daemonLog.Lines.end(), "DISCONNECT From 127.0.0.1 - Aborted"), 1)
        << ::testing::PrintToString(daemonLog.Lines);
}

// current.ip stays while any TCP/IP line runs, whichever ends first; each TCP/IP line keeps its
// state file "active.TCP/IP n", and the clearing at start-up removes those left over.
TEST_F(LineTest, CurrentIpIsHeldUntilTheLastTcpIpLineEnds) {
    for (bool firstEndsFirst : {true, false}) {
        TMailerThread* a = MakeIp();
        TMailerThread* b = MakeIp(ProtCoreBinkP);
        EXPECT_EQ(a->LineName(), "TCP/IP 1");
        EXPECT_EQ(b->LineName(), "TCP/IP 2");
        EXPECT_EQ(a->DisplayString(TDisplayString::ConnectText), "From 127.0.0.1 #24554");
        EXPECT_EQ(b->NextState(), msStartBinkP);
        EXPECT_TRUE(fs::is_regular_file(Flags("active.TCP/IP 1")));
        EXPECT_TRUE(fs::is_regular_file(Flags("current.ip")));
        TMailerThread* first = firstEndsFirst ? a : b;
        TMailerThread* second = firstEndsFirst ? b : a;
        for (TMailerThread* line : {first, second}) {
            TLineStepper(*line).SetNextState(msInit);
            Step(*line);
            EXPECT_TRUE(line->Terminated);
            EndLine(line);
            EXPECT_EQ(fs::exists(Flags("current.ip")), line == first) << firstEndsFirst;
        }
        EXPECT_FALSE(fs::exists(Flags("active.TCP/IP 1")));
    }
    // Numbers are reused from the lowest free one.
    TMailerThread* one = MakeIp();
    TMailerThread* two = MakeIp();
    TMailerThread* three = MakeIp();
    EndLine(two);
    TMailerThread* again = MakeIp();
    EXPECT_EQ(again->LineName(), "TCP/IP 2");
    EXPECT_EQ(MailerThreads().Items().back().get(), three);
    for (TMailerThread* line : {one, again, three}) EndLine(line);

    // A line out of the list keeps its number until it is freed: a new session under the same
    // number would open the log and the state file that the ended line still holds.
    TMailerThread* ending = MakeIp();
    ASSERT_EQ(ending->LineName(), "TCP/IP 1");
    TLineStepper(*ending).Done();
    std::unique_ptr<TMailerThread> unlisted = UnlistMailerThread(ending);
    TMailerThread* next = MakeIp();
    EXPECT_EQ(next->LineName(), "TCP/IP 2");
    EXPECT_TRUE(fs::is_regular_file(Flags("active.TCP/IP 1")));
    unlisted->WaitFor();
    unlisted.reset();
    EXPECT_FALSE(fs::exists(Flags("active.TCP/IP 1")));
    TMailerThread* reused = MakeIp();
    EXPECT_EQ(reused->LineName(), "TCP/IP 1");
    for (TMailerThread* line : {next, reused}) EndLine(line);

    std::ofstream(Flags("active.TCP/IP 7")) << "";
    ClearIpLineStateFiles(Flags());
    EXPECT_FALSE(fs::exists(Flags("active.TCP")));
}

// Two lines open: the title counts the lines, in the title and in the tray hint.
TEST_F(LineTest, TheTitleCountsTheOpenLines) {
    TMailerThread* a = MakeDialup(AddLine("A", ""));
    a->SetProgramTitle("2:5020/1", true);
    auto titles = dispatcher_->Sink->PayloadsOf<TProgramTitle>(WM_PROGRAM_TITLE);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0]->Title, "2:5020/1");
    EXPECT_EQ(titles[0]->Hint, std::string(ProductName) + " 2:5020/1");
    EXPECT_EQ(titles[0]->Balloon, "2:5020/1");
    (void)MakeDialup(AddLine("B", ""));
    a->SetProgramTitle("2:5020/1", true);
    titles = dispatcher_->Sink->PayloadsOf<TProgramTitle>(WM_PROGRAM_TITLE);
    EXPECT_EQ(titles.back()->Title, "TR: 2 lines");
    EXPECT_EQ(titles.back()->Hint, std::string(ProductName) + ": 2 lines");
}

class ThrowingModem : public TLineModem {
public:
    bool ReadIncoming(TMailerThread&) override {
        if (Armed) throw 42;
        return false;
    }
    bool Armed = false;
};

// An exception of any kind in a step is logged with the state and ends in the restart.
TEST_F(LineTest, AnyExceptionInAStepEndsInTheFatalRestart) {
    ThrowingModem modem;
    EXPECT_EXIT(
        {
            LineServices().Modem = &modem;
            TMailerThread* line = MakeDialup(AddLine("L", "l.log"));
            (void)StepUntil(*line, msIdle);
            modem.Armed = true;
            Step(*line);
        },
        ::testing::ExitedWithCode(1), "");
    std::string log = TestFileText(Logs("l.log"));
    EXPECT_TRUE(Holds(log, std::string("************* v") + VersionText + " L: msIdle \"UnkExpt\"")) << log;
    EXPECT_TRUE(Holds(TestFileText(Logs("traps.log")), "TMailerThread")) << TestFileText(Logs("traps.log"));
}

namespace {

class IdleProtocol : public TBaseProtocol {
public:
    explicit IdleProtocol(TPort& port) : TBaseProtocol(port) { Id = TProtocolId::Hydra; }
    void Cancel() override {}
    uint32_t WaitTime() override { return WaitUnlimited; }
    void Start(TAcceptFileFn, TFinishReceiveFn, TGetNextFileFn, TFinishSendFn) override {}
    void GetStateText(std::string& text) override { text = "RxData"; }
    void ReportTraf(uint32_t, uint32_t) override {}
    bool IsBiDir() override { return true; }
    bool NextStep() override { return false; }
};

class AcceptDuration : public TLineEventProcessor {
public:
    std::optional<int32_t> IntegerAtom(int32_t atom) override {
        return atom == AtomAcceptDurationMax ? std::optional<int32_t>(10) : std::nullopt;
    }
};

} // namespace

// An answered session with "Accept Duration Max" 10 is cancelled once, when ten minutes have
// passed since its start while the protocol runs; the snapshot shows the protocol and its batch.
TEST_F(LineTest, ASessionPastItsDurationLimitIsCancelledOnce) {
    LineServices().CreateEventProcessor = [](int32_t) -> std::unique_ptr<TLineEventProcessor> {
        return std::make_unique<AcceptDuration>();
    };
    TMailerThread* line = MakeDialup(AddLine("L", ""));
    ASSERT_TRUE(StepUntil(*line, msIdle));
    auto protocol = std::make_unique<IdleProtocol>(*line->Port());
    protocol->RxBatch = std::make_unique<TBatch>();
    protocol->RxBatch->Size = 4096;
    IdleProtocol* running = protocol.get();
    line->Session().Protocol = std::move(protocol);
    line->Session().SessionStart = UnixTimeUtc() - 599;
    line->PublishLineSnapshot();
    EXPECT_FALSE(running->AbortRequest);
    TLineSnapshot snapshot = CopyLineSnapshot(*line);
    EXPECT_EQ(snapshot.Display[static_cast<size_t>(TDisplayString::Protocol)], "Hydra");
    ASSERT_NE(snapshot.RxBatch, nullptr);
    EXPECT_EQ(snapshot.RxBatch->Size, 4096u);
    EXPECT_EQ(snapshot.TxBatch, nullptr);
    EXPECT_EQ(line->InstanceName(), "L: msIdle (RxData)");

    line->Session().SessionStart = UnixTimeUtc() - 600;
    Step(*line);
    line->PublishLineSnapshot();
    line->FlushLineLog();
    EXPECT_TRUE(running->AbortRequest);
    EXPECT_EQ(line->NextState(), msIdle);
    std::string log = WindowLog(*line);
    const std::string text = "Session duration excceeds 10 minute(s) - disconnecting";
    EXPECT_NE(log.find(text), std::string::npos) << log;
    EXPECT_EQ(log.find(text, log.find(text) + 1), std::string::npos) << log;
    line->Session().Protocol.reset();
}

// A TCP/IP line whose session is over closes its port as soon as its last output is out, not
// after a fixed pause: at once when nothing is left or the peer hung up, and at most half a
// second for output that does not go (on the line's clock).
TEST_F(LineTest, ATcpIpLineClosesItsPortOnceItsLastOutputIsOut) {
    struct Case {
        const char* What;
        bool PeerThere;
        int32_t Pending;
        // Waits after which the output has gone; -1: never.
        int DrainedAfter;
        uint32_t MinMs, MaxMs;
    };
    const Case cases[] = {
        {"nothing left", true, 0, 0, 0, 0},
        {"the peer hung up", false, 900, -1, 0, 0},
        {"output that drains", true, 900, 3, 30, 30},
        {"output that stays", true, 900, -1, 50, 500},
    };
    for (const Case& c : cases) {
        TMailerThread* line = MakeIp(ProtCoreBinkP);
        auto* port = static_cast<TMemoryPort*>(line->Port());
        port->LiveDcd = c.PeerThere;
        port->PendingOut = c.Pending;
        int waits = 0;
        auto clock = line->Waiter;
        line->Waiter = [&](std::span<const TWaitHandle> handles, int32_t timeoutMs) {
            if (++waits == c.DrainedAfter) port->PendingOut = 0;
            return clock(handles, timeoutMs);
        };
        const uint32_t before = VirtualMs();
        EXPECT_TRUE(HangUp(*line)) << c.What;
        EXPECT_EQ(line->Port(), nullptr) << c.What;
        EXPECT_GE(VirtualMs() - before, c.MinMs) << c.What;
        EXPECT_LE(VirtualMs() - before, c.MaxMs) << c.What;
        line->Waiter = clock;
        EndLine(line);
    }
}
