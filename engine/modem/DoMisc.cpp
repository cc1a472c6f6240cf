// The dial-up line's own cycle: modem init, idle, rings and answer, dialling, the port restored
// after a failure, and the end states that count a session's result.

#include "config/ini/MemVorIni.h"
#include "config/nodelist/NodeLookup.h"
#include "config/nodelist/PhoneTranslate.h"
#include "config/records/CfgContainer.h"
#include "config/records/DialupRecs.h"
#include "core/base/LngTools.h"
#include "core/base/Version.h"
#include "core/io/Files.h"
#include "core/text/PathUtil.h"
#include "core/text/StrUtil.h"
#include "engine/line/MlrThr.h"
#include "engine/modem/ModemIo.h"
#include "engine/traffic/LineTraffic.h"
#include "lines/SerialPort.h"
#include "resources/LngIds.h"

namespace {

using enum TMailerState;

constexpr uint32_t DefaultIdleReinitSecs = 120;
constexpr uint32_t ErrorReopenPauseMs = 2000;
constexpr uint32_t InitOkSettleSecs = 2;
constexpr uint32_t NextRingSecs = 10;
constexpr uint32_t PortRetrySecs = 10;
constexpr int32_t InitRetries = 3;
constexpr int32_t StillHighLimit = 4;
constexpr uint32_t DueMarginSecs = 5;

// A zero or negative InitTime counts as not set and gives 120 seconds.
uint32_t IdleReinitSecs() {
    int32_t secs = MemVorIni()->InitTime;
    return secs > 0 ? static_cast<uint32_t>(secs) : DefaultIdleReinitSecs;
}

// [Polls] TimeDial arms the dial and answer time-outs as an 8-bit value.
uint32_t DialSecs() {
    return static_cast<uint8_t>(MemVorIni()->PollsFlags.TimeDial);
}

// An atom without a value counts as off.
bool AtomOn(TMailerThread& line, int32_t atom) {
    return line.EventProcessor().BoolAtom(atom).value_or(false);
}

void Status(TMailerThread& line, int32_t id) {
    line.SetLineStatus(id, LngStr(id));
}

// Creates the flag file if needed and writes nothing into it. A failed open is ignored, so a
// missing flags directory does not disturb the session states that call this.
void TouchFlag(const std::string& name) {
    plat::File file = OpenFileByMode(MakeFullPath(MemVorIni()->FlagsDir, name), FmWrite | FmCreate);
    if (file) (void)CloseFileHandle(file);
}

std::string PolledAddress(TMailerThread& line) {
    TFidoPoll* poll = line.Session().Poll;
    return poll ? LineServices().Polls->PollAddress(*poll) : std::string();
}

// Consumes the request, so it is acted on once. Without a port the line has to go through msInit,
// which renews the session and would lose AnswerRequested. The request therefore travels in
// CarryAnswerRequest, which StartNewSession copies into the new session, and InitOk then goes to
// msStartAnswer.
void AnswerCheck(TMailerThread& line) {
    TMailerThreadInitData& s = line.Session();
    if (!s.AnswerRequested) return;
    s.AnswerRequested = false;
    if (line.Port()) {
        line.SetNextState(msStartAnswer);
    } else {
        line.CarryAnswerRequest = true;
        line.SetNextState(msInit);
    }
}

// A fax modem that answers by itself reports the call with its +FCON (+FCO in Class 2.0) and an
// OK, never a CONNECT: taken as a fax call before the OK reads as a wrong answer to the init.
bool FaxAnsweredByModem(TMailerThread& line) {
    if (line.Session().Modem.Responses.Text().find("+FCO") == std::string::npos) return false;
    line.SetNextState(msFaxBegin);
    return true;
}

// Shared by msIdleA and, through Idle, by msIdle. It sets no next state when the modem is silent
// and no answer was requested, so the line goes on waiting. Even an OK is unexpected here, since
// no command is outstanding, and leads to a new init.
void IdleCheck(TMailerThread& line) {
    TModemSessionData& m = line.Session().Modem;
    if (FaxAnsweredByModem(line)) return;
    int response = MatchModemResponse(line);
    if (response == RespRing) {
        // The session timer armed by InitOk leads to msIdleA_Expired and would otherwise pull the
        // line away while the rings are being handled.
        line.ClearSessionTimer();
        line.Log(4, m.LastResponse);
        line.SetNextState(msRingAfterIdle);
    } else if (response == RespConnect) {
        // The _A state is used because nothing has bounded this call yet: it arms the 180-second
        // public timer. Answering and Dialing skip it, as their own timer already runs.
        line.SetNextState(msCN_ConnectString_A);
    } else if (response == NoResponse) {
        AnswerCheck(line);
    } else {
        line.Logf(
            3, "Unexpected modem response (%s)%s - initializing again", m.LastResponse,
            std::string(response == RespOk ? ", possibly caused by improperly choosed init string" : ""));
        line.SetNextState(msInit);
    }
}

// Chooses between dialling and idling. msStartIdle is set first as the default, and a poll that
// can be dialled now replaces it with msStartDial. The recalculation and the choice happen under
// one lock, so that the list cannot change between them.
void DoPollsRecalc(TMailerThread& line) {
    line.SetNextState(msStartIdle);
    if (NodelistCompiling) {
        line.Log(4, "Nodelist is compiling - poll calculation skipped");
        line.ClearPublicTimer();
        ClearTimer(line.PollIntervalTimer());
        Status(line, LngStatusIdle);
        return;
    }
    Status(line, LngStatusCheckingOutbound);
    (void)line.LogThreadError();
    TLinePolls& polls = *LineServices().Polls;
    polls.Lock();
    polls.RecalcPolls();
    // IdleAExpired installs the public timer while the poll interval still runs and clears it
    // otherwise, so an installed timer here means that the interval has not yet passed.
    bool due = TimerInstalled(line.PublicTimer());
    std::string dueAddress;
    if (TFidoPoll* poll = polls.GetAvailPoll(line, due, dueAddress)) {
        line.Session().Poll = poll;
        line.SetNextState(msStartDial);
        return;
    }
    polls.Unlock();
    if (due) {
        line.SetLineStatus(LngStatusWaitingForDial, FormatLng(LngStatusWaitingForDial, dueAddress));
        if (!TimerInstalled(line.PublicTimer())) GlobalFail("DoPollsRecalc/TimerInstalled");
        // The reinit must come after the wait for the dial: with 60 seconds left on the public
        // timer the reinit is set to 65, so msCheckOut is reached first.
        SetTimerSecs(line.Session().IdleReinitTimer, TimerLeftSecs(line.PublicTimer()) + DueMarginSecs);
    } else {
        line.ClearPublicTimer();
        ClearTimer(line.PollIntervalTimer());
        Status(line, LngStatusIdle);
    }
}

// Escalates from one failure to the next. The first since a good init closes the port, pauses 2
// seconds and reopens it. A later one runs the configured external program or, without one, shows
// the error and waits for the reinit time. ModemErrorSeen is kept on the line, because msInit
// renews the session in between, and InitOk clears it.
void ModemError(TMailerThread& line) {
    if (line.PreviousState() == msError) {
        line.SetNextState(msInit);
        return;
    }
    if (!line.ModemErrorSeen) {
        line.ModemErrorSeen = true;
        line.ClosePort();
        ModemPause(line, ErrorReopenPauseMs);
        line.OpenOrCloseLine();
        line.SetNextState(msInit);
        return;
    }
    std::string program = line.EventProcessor().StringAtom(AtomModemErrorExtApp).value_or("");
    if (!program.empty()) {
        line.Log(0, "Error initializing modem - executing Error Ext.App.");
        line.Session().ExtApp.Command = program;
        line.SetNextState(msExtApp_0);
        return;
    }
    line.SetSessionTimerSecs(IdleReinitSecs(), msInit);
    Status(line, LngStatusModemError);
    line.Log(0, "Error initializing modem");
}

// Ends a good init and prepares the idle states. The reinit timer has to be armed here, since Idle
// fails hard when it finds it missing. From now on a rising carrier is taken as an incoming call
// through msCN_ConnectDCD_A.
void InitOk(TMailerThread& line) {
    TMailerThreadInitData& s = line.Session();
    line.ModemErrorSeen = false;
    line.MissingOkLogged = false;
    SetTimerSecs(s.IdleReinitTimer, IdleReinitSecs());
    LineServices().SessionParts->TossBwz(line, false);
    s.CarrierChangeState = msCN_ConnectDCD_A;
    if (!s.Modem.OkLogged) {
        s.Modem.OkLogged = true;
        line.Log(4, "OK");
    }
    // Gives msIdleA two seconds to catch a RING or CONNECT before the polls are looked at.
    line.SetSessionTimerSecs(InitOkSettleSecs, msIdleA_Expired);
    line.ClearPublicTimer();
    if (s.AnswerRequested)
        line.SetNextState(msStartAnswer);
    else if (AtomOn(line, AtomAcceptNoIncoming))
        line.SetNextState(msInitFreeCP);
    else
        line.SetNextState(msIdleA);
}

// InitModemA can run several times in one session, through hang-ups and retries; the flag keeps
// the log to one line.
void LogInitOnce(TMailerThread& line) {
    TModemSessionData& m = line.Session().Modem;
    if (m.InitLogged) return;
    m.InitLogged = true;
    line.Log(4, "Initializing modem");
}

// Sends the init string and sorts out its failure. The first failure goes through msHangup and
// comes back here. Once a hang-up was sent, each failure uses up a retry: from 3 the count falls
// to 2, 1 and 0, each returning to msInitModem, and the next failure makes it -1 and leads to
// msError.
void InitModemA(TMailerThread& line) {
    TModemSessionData& m = line.Session().Modem;
    if (!line.Port() && !line.OpenLinePort()) {
        line.SetNextState(msStartDialFailed);
        return;
    }
    if (m.InfoPending) {
        // Cleared before leaving, because msModemStatx returns to this state and the two would
        // otherwise circle forever.
        m.InfoPending = false;
        line.SetNextState(msModemStatx);
        return;
    }
    LogInitOnce(line);
    std::string init = ModemCommand(line, CmdInit);
    // Idle compares this with the current init command to decide whether a periodic reinit can be
    // skipped.
    m.LastInitString = init;
    if (SendModemCommand(line, init)) {
        line.SetNextState(msInitOK);
    } else if (m.HangupSent) {
        line.SetNextState(--m.RetryCount < 0 ? msError : msInitModem);
    } else {
        line.SetNextState(msHangup);
    }
}

// Until the reinit timer expires this just watches the modem. An open port while no incoming calls
// are accepted means that the setting came on after the init; msInit then leads to InitOk, which
// releases the port.
void Idle(TMailerThread& line) {
    TMailerThreadInitData& s = line.Session();
    if (AtomOn(line, AtomAcceptNoIncoming) && line.Port()) {
        line.SetNextState(msInit);
        return;
    }
    if (!TimerInstalled(s.IdleReinitTimer)) GlobalFail("TmrReinit not installed");
    if (!TimerExpired(s.IdleReinitTimer)) {
        IdleCheck(line);
        return;
    }
    // Nothing has to be sent when the port is meant to stay released, or when reinit is disabled
    // and the init string is still the one last sent. The timer is armed again and the polls are
    // checked as usual.
    if (AtomOn(line, AtomAcceptNoIncoming) ||
        (AtomOn(line, AtomModemDisableReinit) && ModemCommand(line, CmdInit) == s.Modem.LastInitString)) {
        SetTimerSecs(s.IdleReinitTimer, IdleReinitSecs());
        LineServices().SessionParts->TossBwz(line, false);
        line.SetNextState(msIdleA_Expired);
    } else {
        // This path enters at msInitModemA and so passes by msInitModem_I, where the retry count
        // is normally set.
        s.Modem.RetryCount = InitRetries;
        line.SetNextState(msInitModemA);
    }
}

// Hands the rest of the poll interval to the public timer. With 40 seconds left, DoPollsRecalc
// runs at once and finds the timer installed, and msCheckOut comes round again when the 40 seconds
// are over.
void IdleAExpired(TMailerThread& line) {
    line.ClearSessionTimer();
    TickTimer& interval = line.PollIntervalTimer();
    if (TimerInstalled(interval) && !TimerExpired(interval))
        line.SetPublicTimer(TimerLeftSecs(interval), msCheckOut);
    else
        line.ClearPublicTimer();
    line.SetNextState(msCheckOut);
}

void StartAnswer(TMailerThread& line) {
    TModemSessionData& m = line.Session().Modem;
    m.Responses.Clear();
    line.Log(4, "Answering call");
    line.SetProgramTitle("Answering...", true);
    // Not the _A state, which would replace the dial time-out set on the next line with the
    // 180-second carrier wait.
    line.Session().CarrierChangeState = msCN_ConnectDCD;
    line.SetPublicTimer(DialSecs(), msInit);
    line.ClearSessionTimer();
    Status(line, LngStatusAnswering);
    m.LogThroughScanners = true;
    bool sent = SendModemCommand(line, ModemCommand(line, CmdAnswer));
    m.LogThroughScanners = false;
    line.SetNextState(sent ? msAnswering : msError);
}

// RING lines and silence keep the line waiting, bounded by the public timer from StartAnswer. Any
// other response than CONNECT ends the attempt.
void Answering(TMailerThread& line) {
    if (line.Session().Modem.Responses.Text().find("+FCO") != std::string::npos) {
        line.SetNextState(msFaxBegin);
        return;
    }
    int response = MatchModemResponse(line);
    if (response == RespConnect)
        line.SetNextState(msCN_ConnectString);
    else if (response != RespRing && response != NoResponse)
        line.SetNextState(msSE_NoConnect);
}

// The port may have been released in msInitFreeCP. A newly opened one gets a hang-up and the init
// string first; their results are ignored, and only the presence of the port decides the next
// state.
void StartDialPhone(TMailerThread& line) {
    if (!line.Port() && line.OpenLinePort()) {
        (void)HangUp(line);
        (void)SendModemCommand(line, ModemCommand(line, CmdInit));
    }
    line.SetNextState(line.Port() ? msStartDialOK : msStartDialFailed);
}

// The old responses are dropped and the time-out is armed before the number goes out, so that
// Dialing matches answers to this call alone. Without a poll the address, phone and flags are
// empty strings.
void StartDialOk(TMailerThread& line) {
    TMailerThreadInitData& s = line.Session();
    TLinePolls& polls = *LineServices().Polls;
    s.Modem.Responses.Clear();
    line.SetPublicTimer(DialSecs(), msDialTimeout);
    std::string address = PolledAddress(line);
    line.SetLineStatus(LngCalling, FormatLng(LngCalling, address));
    std::string phone = s.Poll ? polls.PollPhone(*s.Poll) : std::string();
    std::string dial = TranslatePhone(phone, true);
    line.Logf(4, "Dialing %s", dial);
    line.PollsLog(Format("Dialing  %s  (%s)", address, dial));
    s.Modem.RingingCount = 0;
    s.CarrierChangeState = msCN_ConnectDCD;
    line.SetNextState(msDialing);
    DialNode(line, dial, s.Poll ? polls.PollFlags(*s.Poll) : std::string());
}

// Serves msDialing and msRinging alike. RINGING does not arm the timer again, so the whole attempt
// stays within the time set by StartDialOk. A plain RING is not RINGING: it falls to the default
// case and ends the attempt.
void Dialing(TMailerThread& line) {
    TModemSessionData& m = line.Session().Modem;
    int response = MatchModemResponse(line);
    switch (response) {
    case RespConnect:
        line.SetNextState(msCN_ConnectString);
        break;
    case RespBusy:
        line.SetNextState(msSE_Busy);
        break;
    case RespRinging:
        ++m.RingingCount;
        line.Log(4, m.LastResponse);
        line.SetNextState(msRinging);
        break;
    case NoResponse:
        break;
    default:
        line.Log(3, m.LastResponse);
        line.SetNextState(msSE_NoConnect);
    }
}

// The COM index of the line's configured port, for a line whose port is closed.
int32_t ConfiguredPortIndex(const TMailerThread& line) {
    // Held until the return, because rec and port point into the shared configuration.
    TCfgLock lock;
    const auto* rec =
        static_cast<const TLineRec*>(Cfg().Lines ? Cfg().Lines->GetById(line.LineId()) : nullptr);
    const auto* port =
        static_cast<const TPortRec*>(rec && Cfg().Ports ? Cfg().Ports->GetById(rec->Refs.PortId) : nullptr);
    return port ? port->PortIndex : 0;
}

// Does not open the port itself: it shows the attempt and arms 10 seconds, after which
// msTryOpenSerAgain tries. Port indexes count from 0, so index 0 is shown as COM1.
void TryOpenSer(TMailerThread& line) {
    TModemSessionData& m = line.Session().Modem;
    ++m.RestoreAttempts;
    TPort* port = line.Port();
    std::string name = Format("COM%d", (port ? port->PortIndex() : ConfiguredPortIndex(line)) + 1);
    line.SetLineStatus(LngStatusText, FormatLng(LngStatusWaitingForPort, name, m.RestoreAttempts));
    line.SetPublicTimer(PortRetrySecs, msTryOpenSerAgain);
    line.SetNextState(msTryOpenSerW);
}

// msInit: the end of a session and a fresh start.
void StartNewSession(TMailerThread& line) {
    if (MainWindowGone() || !line.KeepRunning) {
        // Terminated goes together with msDone, because DoMisc fails hard if it is ever run in
        // that state.
        line.Terminated = true;
        line.SetNextState(msDone);
        return;
    }
    TLineServices& services = LineServices();
    Status(line, LngStatusInitializing);
    if (auto* serial = dynamic_cast<TSerialPort*>(line.Port()); serial && line.RestoreSpeed) {
        // A fax call ran at 19200: the port's own speed is what it was opened with.
        line.RestoreSpeed = false;
        serial->SetBPS(serial->Speed());
    }
    // The order matters. These calls still work on the old session, so they come before
    // RenewSession, and the disconnect line looks at the session's poll, so it is written before
    // the poll is released.
    services.SessionParts->EndSessionFiles(line);
    line.LogDaemonDisconnect();
    line.ReleaseSessionPoll();
    line.RemoveLinkLayer();
    // BinkP over the modem made the core BinkP for that call only: the next call on the line
    // starts with the handshakes again.
    if (line.IsDialup()) line.SetProtCore(ProtCoreDialup);
    // Requests that must outlive the session are kept on the line. They are read and cleared here,
    // so each one serves a single new session.
    const bool info = line.CarryInfoCommand;
    line.CarryInfoCommand = false;
    line.RenewSession();
    line.Status() = TLineStatusBlock{};
    line.Status().StatusId = LngStatusInitializing;
    for (size_t i = 0; i < DisplayStringCount; ++i) line.SetDisplayString(static_cast<TDisplayString>(i), {});
    line.MarkDisplayChanged();
    RefreshModemAndScanners(line);
    TMailerThreadInitData& s = line.Session();
    s.Modem.InfoPending = info && !ModemCommand(line, CmdInfo).empty();
    s.AnswerRequested = line.CarryAnswerRequest;
    line.CarryAnswerRequest = false;
    line.ClearPublicTimer();
    line.ClearSessionTimer();
    s.CarrierChangeState = msNone;
    if (line.IsDialup()) {
        s.SessionType = 2;
        line.SetNextState(msInitModem_I);
    } else {
        services.SessionParts->TossBwz(line, false);
        // A line that is not dial-up serves one session: it does not go back to a modem init but
        // ends through the CloseLine test below. A dial-up line whose CloseLine is set ends there
        // too.
        line.CloseLine = true;
    }
    if (line.CloseLine) {
        line.Terminated = true;
        line.SetNextState(msDone);
    }
}

void SessionAborted(TMailerThread& line) {
    line.Log(3, "Session aborted");
    if (MemVorIni()->SessionAbortedFlag) TouchFlag("session.fail");
    if (TFidoPoll* poll = line.Session().Poll) LineServices().Polls->PollSessionAborted(*poll);
    line.SetNextState(msInit);
}

void SessionOkA(TMailerThread& line) {
    TMailerThreadInitData& s = line.Session();
    // The session's file requests go with the flow lists once it succeeded.
    const bool deleteRequests = s.Traffic && s.Traffic->Traffic.DeleteRequestAtEnd;
    // Every address the remote presented is purged, not just the one that was dialled.
    if (s.RemoteAddrs) {
        for (int64_t i = 0; i < s.RemoteAddrs->Count(); ++i)
            LineServices().BusyFlags->PurgeFlowLists(s.RemoteAddrs->Addr(i), deleteRequests);
    }
    line.SetNextState(msSE_OKb);
}

void SessionOkC(TMailerThread& line) {
    line.Log(3, "Session completed successfully");
    if (MemVorIni()->SessionOKFlag) TouchFlag("session.ok");
    // LogDaemonDisconnect reads this in msInit, before the session is renewed, to write "Complete"
    // instead of "Aborted".
    line.Session().Modem.SessionCompleted = true;
    line.SetNextState(msInit);
}

} // namespace

// The port may already be closed, as HangUp closes it on lines that are not dial-up; the host name
// kept in the session then stands in for the port's address.
void TMailerThread::LogDaemonDisconnect() {
    if (dialup_) return;
    TMailerThreadInitData& s = *session_;
    const std::string host = port_ ? port_->RemoteAddr() : s.RemoteHost;
    const std::string result = s.Modem.SessionCompleted ? "Complete" : "Aborted";
    // Our own call went to the host; only a caller's came from it.
    std::string text =
        s.Poll ? FormatLng(LngDisconnectTo, host, result) : Format("DISCONNECT From %s - %s", host, result);
    if (s.Remote.MainAddrKnown) text += Format(" (%s)", FidoAddrStr(s.RemoteMainAddr));
    DaemonLog(text);
}

// Runs one step of the line: the case for the current state does its work and sets nextState_. A
// case that leaves it alone, such as msTryOpenSerW, waits there for a timer, a carrier change or
// input to move the line on.
void TMailerThread::DoMisc() {
    RefreshModemAndScanners(*this);
    TMailerThreadInitData& s = *session_;
    TModemSessionData& m = s.Modem;
    switch (currentState_) {
    case msCheckOut:
        DoPollsRecalc(*this);
        break;
    case msError:
        ModemError(*this);
        break;
    case msModemStatx: {
        std::string info = ModemCommand(*this, CmdInfo);
        if (!info.empty()) {
            m.LogThroughScanners = true;
            (void)SendModemCommand(*this, info);
            m.LogThroughScanners = false;
        }
        nextState_ = msInitModemA;
        break;
    }
    case msInit:
        StartNewSession(*this);
        break;
    case msDone:
        GlobalFail("msDone");
    case msStart:
        Log(4, Format("Begin v%s", VersionText));
        LineServices().SessionParts->TossBwz(*this, false);
        nextState_ = msInit;
        break;
    case msInitOK:
        if (!port_) {
            nextState_ = msInitModem;
            break;
        }
        // Takes the real DCD as the known carrier state. A carrier that is still up after the init
        // is a leftover and goes to msStillHigh instead of being taken for a call.
        port_->SetCarrier(port_->DCD());
        nextState_ = port_->Carrier() ? msStillHigh : msInitOK_;
        break;
    case msInitOK_:
        InitOk(*this);
        break;
    case msInitFreeCP:
        Log(4, "Releasing serial port");
        ClosePort();
        // A value that no real init string is expected to equal. Once incoming calls are accepted
        // again, the comparison in Idle fails and the modem gets a full init, which reopens the
        // port.
        m.LastInitString = std::string(1, '\x01');
        nextState_ = msIdleA_Expired;
        break;
    case msStillHigh:
        // The first three finds of a high carrier repeat the init, which hangs up when DCD is on;
        // the fourth goes to msError.
        if (++m.CarrierHighCount < StillHighLimit) {
            Log(0, "Carrier is still high!");
            nextState_ = msInitModem;
        } else {
            nextState_ = msError;
        }
        break;
    case msInitModem_I:
        s.WatchInput = true;
        // With an info command pending the message waits, and InitModemA logs it after that
        // command was sent.
        if (!m.InfoPending) LogInitOnce(*this);
        m.OkLogged = false;
        m.RetryCount = InitRetries;
        nextState_ = msInitModem;
        break;
    case msInitModem:
        if (!port_ && !OpenLinePort())
            nextState_ = msStartDialFailed;
        else
            nextState_ = port_->DCD() ? msHangup : msInitModemA;
        break;
    case msInitModemA:
        InitModemA(*this);
        break;
    case msHangup:
        (void)HangUp(*this);
        nextState_ = msInitModemA;
        break;
    case msRingAfterIdle:
        // With 3 rings required, the RING that ended the idle state counts as 1 in msGotNextRing,
        // two more are awaited, and the third leads to msStartAnswer. With 0 the program does not
        // answer by itself.
        m.RingsRequired = eventProcessor_->IntegerAtom(AtomRings).value_or(0);
        m.RingsCounted = 0;
        if (m.RingsRequired > 0) {
            ClearPublicTimer();
            nextState_ = msGotNextRing;
        } else if (TimerInstalled(status_.PublicTimer)) {
            // The public timer is the wait for the next poll and must survive a ring that is not
            // answered.
            nextState_ = msIdleA;
        } else if (port_ && port_->DCD()) {
            // The modem answered by itself with its RING: back to idle, where the carrier and
            // the CONNECT are taken as the call, not hung up as a carrier left from before.
            nextState_ = msIdleA;
        } else {
            ClearPublicTimer();
            nextState_ = msInitOK;
        }
        break;
    case msGotNextRing:
        nextState_ = ++m.RingsCounted < m.RingsRequired ? msStartWaitNextRing : msStartAnswer;
        break;
    case msStartWaitNextRing:
        SetLineStatus(LngStatusRing,
                      FormatLng(LngStatusRing, Format("%d / %d", m.RingsCounted, m.RingsRequired)));
        // Armed anew for each ring, so the 10 seconds limit the gap between two rings and not the
        // whole wait.
        SetSessionTimerSecs(NextRingSecs, msRingTimerExpired);
        nextState_ = msWaitNextRing;
        break;
    case msWaitNextRing: {
        if (FaxAnsweredByModem(*this)) break;
        int response = MatchModemResponse(*this);
        if (response == RespRing) {
            nextState_ = msGotNextRing;
        } else if (response == NoResponse) {
            AnswerCheck(*this);
        } else {
            Log(4, m.LastResponse);
            nextState_ = msInit;
        }
        break;
    }
    case msRingTimerExpired:
        Log(4, "Not enough rings to answer");
        nextState_ = msInitModemA;
        break;
    case msStartIdle:
        ClearSessionTimer();
        nextState_ = msIdle;
        break;
    case msIdle:
        Idle(*this);
        break;
    case msIdleA:
        IdleCheck(*this);
        break;
    case msIdleA_Expired:
        IdleAExpired(*this);
        break;
    case msModemCmdIdle:
        break;
    case msStartAnswer:
        StartAnswer(*this);
        break;
    case msAnswerFailed:
        Log(4, "Failed to restore serial - answer failed");
        nextState_ = msInit;
        break;
    case msAnswering:
        Answering(*this);
        break;
    case msCarrierLost:
        ReportPortErrors();
        // Only the message depends on OutputOverflow; the session counts as aborted either way.
        if (!s.OutputOverflow) Log(3, "Carrier lost");
        nextState_ = msSE_SessionAborted;
        break;
    case msHandshakeTimeout:
        Log(3, "Handshake time-out - disconnecting");
        nextState_ = msSE_SessionAborted;
        break;
    case msStartDial:
        ClearSessionTimer();
        Logf(4, "Calling %s", PolledAddress(*this));
        nextState_ =
            s.Poll && LineServices().Polls->PollHasExtPoll(*s.Poll) ? msStartExtPoll : msStartDialPhone;
        break;
    case msStartExtPoll:
        s.ExtApp.ExternalPoll = true;
        nextState_ = msExtApp_0;
        break;
    case msStartDialPhone:
        StartDialPhone(*this);
        break;
    case msStartDialOK:
        StartDialOk(*this);
        break;
    case msStartDialFailed:
        Log(3, "Failed to restore serial port - trying");
        // All timers are stopped and the poll is given back before the retries, so that nothing
        // pulls the line out of them. The line then goes round msTryOpenSer, msTryOpenSerW and
        // msTryOpenSerAgain until the port opens.
        ClearPublicTimer();
        ClearSessionTimer();
        ClearTimer(s.IdleReinitTimer);
        ReleaseSessionPoll();
        nextState_ = msTryOpenSer;
        break;
    case msTryOpenSer:
        TryOpenSer(*this);
        break;
    case msTryOpenSerW:
        break;
    case msTryOpenSerAgain:
        if (OpenLinePort()) {
            Logf(4, "Serial port restored OK, %d attempts", m.RestoreAttempts);
            nextState_ = msInit;
        } else {
            nextState_ = msTryOpenSer;
        }
        break;
    case msDialing:
    case msRinging:
        Dialing(*this);
        break;
    case msDialTimeout:
        Log(3, "Dialing timed out");
        nextState_ = msSE_NoConnect;
        break;
    case msCancel:
        Log(3, "Cancel requested");
        // Goes to msInit without reporting a result for the poll, unlike the msSE_ states;
        // StartNewSession releases it.
        nextState_ = msInit;
        break;
    case ms_NoValidAddr:
        Log(0, "Remote presented no valid addresses - disconnecting");
        nextState_ = msSE_SessionAborted;
        break;
    case ms_WrongOutDial: {
        std::string remote = TrimBlanks(DisplayString(TDisplayString::RemoteAddrs));
        if (!remote.empty())
            Logf(0, "Session with %s when dialled %s - disconnecting", remote, PolledAddress(*this));
        nextState_ = msSE_SessionAborted;
        break;
    }
    case msSE_Busy:
        Log(4, m.LastResponse);
        if (s.Poll) LineServices().Polls->PollBusy(*s.Poll, m.LastResponse);
        nextState_ = msInit;
        break;
    case msSE_NoConnect:
        if (s.Poll) LineServices().Polls->PollNoConnect(*s.Poll);
        nextState_ = msInit;
        break;
    case msSE_SessionAborted:
        SessionAborted(*this);
        break;
    case msSE_OK:
        if (port_ && port_->DCD()) {
            (void)HangUp(*this);
            // Tells the next HangUp that the work is done: it clears the flag and returns true
            // without sending the command again.
            m.HangupDone = true;
        }
        nextState_ = msSE_OKa;
        break;
    case msSE_OKa:
        SessionOkA(*this);
        break;
    case msSE_OKb:
        // The poll is still held here; it is released when msInit ends the session.
        if (s.Poll) LineServices().Polls->PollSessionDone(*s.Poll);
        nextState_ = msSE_OKc;
        break;
    case msSE_OKc:
        SessionOkC(*this);
        break;
    default:
        GlobalFail("TMailerThread.DoMisc ??");
    }
}
