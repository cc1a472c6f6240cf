/*
 * Builds, steps and tears down a line thread, for a dial-up line or one TCP/IP session. The
 * constructor takes the port and hand-over record, and Initialize picks the name, log, time-outs
 * and first state. Each InvokeExec then runs one step: ThreadExec makes the next state current,
 * calls the handler for its range, flushes port and log, publishes the display and waits.
 * InvokeDone reports the end to the main window, and the destructor releases what is left in a
 * fixed order. Session data is replaced as a whole between sessions, while port, log and name stay
 * with the line.
 */
#include "engine/line/MlrThr.h"

#include <algorithm>
#include <vector>

#include "config/ini/MemVorIni.h"
#include "config/ini/RegSwitches.h"
#include "config/records/CfgContainer.h"
#include "config/store/CfgStore.h"
#include "core/base/LngTools.h"
#include "core/base/Version.h"
#include "core/io/LogFile.h"
#include "core/text/xText.h"
#include "core/threads/FatalRestart.h"
#include "engine/fax/FaxLine.h"
#include "engine/line/MlrEvt.h"
#include "engine/log/LogLine.h"
#include "engine/traffic/LineTraffic.h"
#include "lines/SerialPort.h"
#include "resources/LngIds.h"

namespace {

constexpr std::array<uint32_t, 4> DialupTimeouts{1, 5, 20, 60};
constexpr std::array<uint32_t, 4> IpTimeouts{10, 20, 60, 300};
constexpr uint32_t HandshakeTimeoutSecs = 300;

// The lowest TCP/IP line number from 1 that no listed line uses. One pass over the list: a
// daemon taking a thousand calls at once makes a thousand lines, each looking here.
int32_t FreeIpLineNumber(const TMailerThread* self) {
    TMailerThreadList& list = MailerThreads();
    std::lock_guard lock(list.Lock());
    // Of n lines one of the numbers 1 to n + 1 is free.
    std::vector<bool> used(list.Items().size() + 2, false);
    for (const auto& line : list.Items()) {
        const int32_t n = line->IpLineNumber();
        if (line.get() != self && !line->IsDialup() && n > 0 && static_cast<size_t>(n) < used.size())
            used[static_cast<size_t>(n)] = true;
    }
    return static_cast<int32_t>(std::find(used.begin() + 1, used.end(), false) - used.begin());
}

} // namespace

TProcessColl& TMailerThreadLogger::GetProcessColl() {
    return line_.ChildProcesses();
}

void TMailerThreadLogger::Log(int level, std::string_view text) {
    // The text is only appended here; FlushLineLog passes it on, so code that ends the thread or
    // the process has to flush first.
    line_.LineLog().Append(FormatLogLine(level, text, line_.LineName()) + "\r\n");
}

TMailerThread::TMailerThread(std::unique_ptr<TPort> port, int32_t lineId,
                             std::unique_ptr<TNewIpLineData> handOver)
    : TCommThread("Mailer"), lineId_(lineId), port_(std::move(port)) {
    // Only TCP/IP sessions come with a hand-over record.
    dialup_ = !handOver;
    if (handOver) {
        tcpPort_ = handOver->TcpPort;
        protCore_ = handOver->ProtCore;
        // The port is given a nominal speed from the configuration, or 0 without an IPData record.
        // The configuration lock covers just this block and is gone before Initialize takes it
        // again.
        if (port_) {
            TCfgLock lock;
            port_->SetSpeed(Cfg().IPData ? Cfg().IPData->SpeedAssumption : 0);
            port_->SetPortNumber(tcpPort_);
            port_->SetPortIndex(tcpPort_);
        }
    }
    // The session data must exist before Initialize, which writes the session type, the timer
    // states and the poll's display texts into or from it.
    session_ = std::make_unique<TMailerThreadInitData>();
    if (handOver && handOver->Poll) {
        // The poll stays outside this object's ownership: the poll service records this line as
        // its owner and the session keeps a plain pointer.
        LineServices().Polls->SetOwner(*handOver->Poll, this);
        session_->Poll = handOver->Poll;
    }
    Initialize();
    MarkDisplayChanged();
}

void TMailerThread::Initialize() {
    // A hand-over record whose ProtCore was left at its default of 0 ends here, as do values above
    // 4. A dial-up line passes with its default of 1.
    if (protCore_ < 1 || protCore_ > 4) GlobalFail("TMailerThread.Initialize ProtCore ??");
    eventProcessor_ = LineServices().CreateEventProcessor(lineId_);
    status_.StatusId = LngStatusInitializing;
    if (protCore_ != ProtCoreBinkP) SetPriority(plat::ThreadPriority::BelowNormal);
    const std::string flagsDir = MemVorIni()->FlagsDir;
    const bool simpleBsy = ReadRegSwitches().SimpleBSY;
    if (dialup_) {
        TCfgLock lock;
        if (const auto* rec = static_cast<const TLineRec*>(Cfg().Lines->GetById(lineId_)))
            lineName_ = rec->FName;
    } else {
        // The number comes first because the name, the log file name and the active flag are all
        // built from it.
        ipLineNumber_ = FreeIpLineNumber(this);
        lineName_ = Format("TCP/IP %d", ipLineNumber_);
        currentIp_ = std::make_unique<TCurrentIpHold>(flagsDir, simpleBsy);
    }
    session_->SessionType = protCore_ == ProtCoreBinkP ? 3 : 2;
    wakeEvent_ = CreateEvt(false);
    if (dialup_) {
        timeouts_ = DialupTimeouts;
        nextState_ = TMailerState::msStart;
    } else {
        timeouts_ = IpTimeouts;
        std::string remote = port_ ? port_->RemoteAddr() : std::string();
        TFidoPoll* poll = session_->Poll;
        SetDisplayString(TDisplayString::ConnectText,
                         Format(poll ? "To %s #%d" : "From %s #%d", remote, tcpPort_));
        SetDisplayString(TDisplayString::RemotePhone,
                         poll ? LineServices().Polls->PollIpHost(*poll) : remote);
        session_->ConnectSpeed = port_ ? static_cast<uint32_t>(port_->Speed()) : 0;
        // BinkP starts its protocol state directly. The other TCP/IP cores begin with a handshake
        // that has 300 seconds to finish, and losing the carrier in it leads to msCarrierLost.
        if (protCore_ == ProtCoreBinkP) {
            nextState_ = TMailerState::msStartBinkP;
        } else {
            nextState_ = TMailerState::msCN_HandshakeStart;
            session_->CarrierChangeState = TMailerState::msCarrierLost;
            SetPublicTimer(HandshakeTimeoutSecs, TMailerState::msHandshakeTimeout);
            session_->WatchInput = true;
        }
        std::string connect = "CONNECT " + DisplayString(TDisplayString::ConnectText);
        if (poll) connect += Format(" (%s)", LineServices().Polls->PollAddress(*poll));
        DaemonLog(connect);
    }
    if (port_) {
        // Both kinds of port event signal the one wake event, so either ends the wait between
        // steps. The port holds a pointer to a member of this object, which is why the destructor
        // takes both back.
        port_->SetCarrierEvent(&wakeEvent_);
        port_->SetErrorEvent(&wakeEvent_);
    }
    // Needs lineName_ and ipLineNumber_, which are settled above: the first stands in each logged
    // line, the second in the TCP/IP log's file name.
    OpenLineLog();
    if (dialup_) {
        TCfgLock lock;
        lineNumber_ = static_cast<int32_t>(Cfg().Lines->IndexOfId(lineId_)) + 1;
    } else {
        lineNumber_ = ipLineNumber_;
    }
    activeFlag_ = std::make_unique<TLockFile>(ActiveFlagPath(flagsDir, lineName_, dialup_), simpleBsy);
}

void TMailerThread::OpenLineLog() {
    std::string name;
    if (dialup_) {
        TCfgLock lock;
        if (const auto* rec = static_cast<const TLineRec*>(Cfg().Lines->GetById(lineId_)))
            name = rec->LogFName;
    } else {
        name = Format("IP_%d.LOG", ipLineNumber_);
    }
    if (name.empty()) {
        Log(4, "No log file specified for current line");
        (void)lineLog_.Open({});
        return;
    }
    name = ResolvePath(GetLogsDir(), name);
    Log(4, Format("Using log file %s", name));
    if (!lineLog_.Open(name)) {
        // The system error is fetched right after the failed open, before another call can
        // overwrite it. The line goes on working without its file.
        SetSysErrorMsg(name);
        (void)LogThreadError();
        Log(3, "File logging disabled");
    }
}

// Takes the line apart from the inside out: fax and protocol while session and port still exist,
// then the session, then the port. The log is closed last, so the earlier steps can still write to
// it.
TMailerThread::~TMailerThread() {
    if (session_) {
        FinishFax(*this);
        FlushLineLog();
        session_->Protocol.reset();
    }
    session_.reset();
    eventProcessor_.reset();
    {
        // The events are detached before the port is freed, under the lock that also guards the
        // flush in ThreadExec.
        std::lock_guard lock(portLock_);
        if (port_) {
            port_->SetCarrierEvent(nullptr);
            port_->SetErrorEvent(nullptr);
        }
        port_.reset();
    }
    activeFlag_.reset();
    currentIp_.reset();
    lineLog_.Close();
}

// Used to name the thread in the fatal error report, so it copes with a session or protocol that
// is already gone and simply leaves out the protocol's state text.
std::string TMailerThread::InstanceName() const {
    std::string name = Format("%s: %s", lineName_, std::string(MailerStateName(nextState_)));
    if (session_ && session_->Protocol) {
        std::string text;
        session_->Protocol->GetStateText(text);
        name = Format("%s (%s)", name, text);
    }
    return name;
}

// Runs one step and turns an escaping exception into a restart of the program. The message is
// copied out of the handler first, and the log is flushed and closed before FatalRestart, so the
// last lines reach the file.
void TMailerThread::InvokeExec() {
    std::string message;
    try {
        ThreadExec();
        return;
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        // Not an exception of ours: it must still end in the restart with the state it hit.
        message = "UnkExpt";
    }
    std::string instance = InstanceName();
    Log(0, Format("************* v%s %s \"%s\"", VersionText, instance, message));
    FlushLineLog();
    lineLog_.Close();
    FatalRestart(instance + " " + message, "TMailerThread");
}

void TMailerThread::ThreadExec() {
    previousState_ = currentState_;
    // From here on handlers choose the following step by setting nextState_; one that leaves it
    // alone is run again in the same state after the wait.
    currentState_ = nextState_;
    TMailerState s = currentState_;
    using enum TMailerState;
    // The ranges are tested in turn and a state must lie in one of them. msDelay is the exception:
    // it has no handler and just passes through to the wait. A new state outside the ranges ends
    // in GlobalFail.
    if (StateWithin(s, __FirstExtApp, __LastExtApp))
        DoExtApp();
    else if (StateWithin(s, __FirstCN, __LastCN))
        DoCN();
    else if (StateWithin(s, __FirstMisc, __LastMisc))
        DoMisc();
    else if (StateWithin(s, __FirstHSh, __LastHSh))
        DoHSh();
    else if (StateWithin(s, __FirstEMSI, __LastEMSI))
        DoEMSI();
    else if (StateWithin(s, __FirstWZ, __LastWZ))
        DoWZ();
    else if (StateWithin(s, __FirstFax, __LastFax))
        DoFax();
    else if (s != msDelay)
        GlobalFail("TMailerThread.ThreadExec unknown state");
    // On shutdown the flush, the display and above all the wait are skipped; InvokeDone flushes
    // the log instead.
    if (Terminated) return;
    {
        std::lock_guard lock(portLock_);
        if (port_) port_->Flush();
    }
    FlushLineLog();
    NotifyDisplay();
    // The wait comes last, so that output, log and display are up to date for as long as the line
    // sleeps.
    LetsSleep();
}

void TMailerThread::InvokeDone() {
    // Child processes are not stopped when the line ends; they are only listed in the log with
    // their process ids in hexadecimal.
    children_.ForEach([this](const TObject* item) {
        const auto* process = static_cast<const TProcessNfo*>(item);
        Log(4, Format("Process \"%s\" (PID=%x) is leaving in background", process->Command,
                      process->Info.ProcessId));
    });
    if (session_ && session_->ConnectTime != 0) {
        // The shutdown ended the thread in the middle of a session, before msInit.
        Log(0, LngStr(LngSessionCutByShutdown));
        LogDaemonDisconnect();
    }
    Log(4, "End");
    FlushLineLog();
    ClosePort();
    // Posted last, after the log is flushed and the port closed: the receiver may free the line,
    // so nothing after it may touch this object.
    PostMainMsgLine(WM_LINE_ENDED, this);
}

void TMailerThread::RenewSession() {
    // The fax is finished while the old session data is still there; the assignment below then
    // destroys that data.
    FinishFax(*this);
    // The traffic was ended by the session parts at msInit, just before.
    session_ = std::make_unique<TMailerThreadInitData>();
    // Worked out again from protCore_, which SetProtCore can have changed since the line began, as
    // when a modem line turns to BinkP.
    session_->SessionType = protCore_ == ProtCoreBinkP ? 3 : 2;
}

void TMailerThread::SetSessionTimerSecs(uint32_t secs, TMailerState state) {
    SetTimerSecs(session_->SessionTimer, secs);
    session_->SessionTimerState = state;
}

void TMailerThread::SetSessionTimerMs(uint32_t ms, TMailerState state) {
    SetTimerMs(session_->SessionTimer, ms);
    session_->SessionTimerState = state;
}

void TMailerThread::ClearSessionTimer() {
    ClearTimer(session_->SessionTimer);
    MarkDisplayChanged();
}

// The timer itself lies in status_, where the display can show it, but the state its expiry enters
// lies in the session data, so a session must exist. The session timer keeps both parts in the
// session.
void TMailerThread::SetPublicTimer(uint32_t secs, TMailerState state) {
    SetTimerSecs(status_.PublicTimer, secs);
    session_->PublicTimerState = state;
    MarkDisplayChanged();
}

void TMailerThread::ClearPublicTimer() {
    ClearTimer(status_.PublicTimer);
    MarkDisplayChanged();
}

void TMailerThread::Log(int level, std::string_view text) {
    logger_.Log(level, text);
}

// Compares the whole text, so two messages that differ in one number are both logged. The memory
// belongs to the session data and starts empty after RenewSession.
void TMailerThread::LogOnce(int level, std::string_view text) {
    if (session_->LoggedOnce.Contains(text)) return;
    session_->LoggedOnce.InsertStr(text);
    Log(level, text);
}

bool TMailerThread::LogThreadError() {
    std::string text = GetErrorMsg();
    if (text.empty()) return false;
    Log(0, text);
    return true;
}

void TMailerThread::DaemonLog(std::string_view text) {
    LineServices().DaemonLog->Log(text);
}

void TMailerThread::PollsLog(std::string_view text) {
    LineServices().Polls->PollsLog(FormatLogLine(1, text, lineName_));
}

void TMailerThread::FlushLineLog() {
    lineLog_.Flush();
}

// Locked because PublishLineSnapshot copies the texts under the same lock. It does not mark the
// display changed; a caller that wants the text shown soon calls MarkDisplayChanged as well, as
// SetLineStatus does.
void TMailerThread::SetDisplayString(TDisplayString which, const std::string& text) {
    std::lock_guard lock(displayLock_);
    display_[static_cast<size_t>(which)] = text;
}
