#pragma once
// The line thread: one per open dial-up line and per TCP/IP session. It owns the line's port,
// log, command queue and session data and runs the line's state machine one state step at a
// time; between steps it waits on its wake event, the port and its child processes with a
// time-out taken from its timers.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/line/MlrThr.h is private to the engine; include engine/Mailer.h"
#endif

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/xBase.h"
#include "engine/Mailer.h"
#include "engine/events/ProcessColl.h"
#include "engine/line/InitData.h"
#include "engine/line/LineLog.h"
#include "engine/line/LineServices.h"
#include "engine/line/MailerState.h"
#include "engine/line/StateFiles.h"
#include "engine/log/AbstractLogger.h"
#include "lines/CommThread.h"
#include "lines/Port.h"

class TMailerThread;
class TMlrEvt;
class TSessionTraffic;

// The hand-over record of a TCP/IP session: the poll of an outgoing one (nil for an accepted
// one), the listening or called TCP port and the protocol core.
class TNewIpLineData : public TObject {
public:
    TFidoPoll* Poll = nullptr;
    int32_t TcpPort = 0;
    uint8_t ProtCore = 0;
};

// 1 dial-up, 2 raw EMSI over TCP/IP, 3 telnet, 4 BinkP.
constexpr uint8_t ProtCoreDialup = 1;
constexpr uint8_t ProtCoreBinkP = 4;

// The line's logger: the line's name on each formatted line, appended to the pending log text.
class TMailerThreadLogger : public TAbstractLogger {
public:
    explicit TMailerThreadLogger(TMailerThread& line) : line_(line) {}
    TProcessColl& GetProcessColl() override;
    void Log(int level, std::string_view text) override;

private:
    TMailerThread& line_;
};

class TMailerThread : public TCommThread {
public:
    TMailerThread(std::unique_ptr<TPort> port, int32_t lineId, std::unique_ptr<TNewIpLineData> handOver);
    ~TMailerThread() override;

    std::string InstanceName() const override;
    std::string LineName() const { return lineName_; }
    int32_t LineNumber() const { return lineNumber_; }
    int32_t IpLineNumber() const { return ipLineNumber_; }
    int32_t LineId() const { return lineId_; }
    bool IsDialup() const { return dialup_; }
    // A TCP/IP line of a call the daemon made for a poll: it holds one of the outgoing slots.
    bool IsCallLine() const { return callLine_; }
    uint8_t ProtCore() const { return protCore_; }
    // BinkP over the link layer makes a modem line a BinkP line.
    void SetProtCore(uint8_t core) { protCore_ = core; }

    // Test seams. Opens the line's port again after an error or a door (default: the configured
    // serial port, taking back the line that Session().ExtApp.KeptLine names); the wait between
    // steps and for an external program (default: WaitEvtCount).
    std::function<std::unique_ptr<TPort>(TMailerThread&)> PortOpener;
    std::function<uint32_t(std::span<const TWaitHandle>, int32_t timeoutMs)> Waiter;

    // The command queue; any thread.
    void PostEvent(std::unique_ptr<TMlrEvt> command);

    // State.
    TMailerState CurrentState() const { return currentState_; }
    TMailerState PreviousState() const { return previousState_; }
    TMailerState NextState() const { return nextState_; }
    void SetNextState(TMailerState state) { nextState_ = state; }

    // Timers; the state that the expiry enters is kept with each.
    void SetSessionTimerSecs(uint32_t secs, TMailerState state);
    void SetSessionTimerMs(uint32_t ms, TMailerState state);
    void ClearSessionTimer();
    void SetPublicTimer(uint32_t secs, TMailerState state);
    void ClearPublicTimer();
    TickTimer& PublicTimer() { return status_.PublicTimer; }
    TickTimer& PollIntervalTimer() { return pollIntervalTimer_; }
    const std::array<uint32_t, 4>& Timeouts() const { return timeouts_; }

    TMailerThreadInitData& Session() { return *session_; }
    bool HasSession() const { return session_ != nullptr; }
    // The session's file traffic, made at its first use in a session.
    TSessionTraffic& Traffic();
    // What the handshakes decided about the remote (its flags, protection, our addresses and
    // password) as the traffic obeys it; again whenever a protocol's answer changed it.
    void ShareRemoteWithTraffic();
    // Places the complete files of the partial-receive store (session end, the window's command).
    void TossBwz(bool force);
    // msInit: the session data made afresh.
    void RenewSession();

    // Flags.
    bool CloseLine = false;
    std::atomic<bool> KeepRunning{true};
    bool ModemErrorSeen = false;
    // The modem's missing OK to the init was logged; cleared by an init that succeeds.
    bool MissingOkLogged = false;
    // Survive the session reset: answer at the next ring check; send the modem's info command
    // after the next init.
    bool CarryAnswerRequest = false;
    bool CarryInfoCommand = false;
    // The port's speed was switched for a fax call; msInit sets it back.
    bool RestoreSpeed = false;
    TLineEventProcessor& EventProcessor() { return *eventProcessor_; }

    // Port handling.
    TPort* Port() const { return port_.get(); }
    bool OpenLinePort();
    // Opens the port; when none came, logs the failure and closes the line.
    void OpenOrCloseLine();
    void ClosePort();
    void RemoveLinkLayer();
    // Puts the BinkP link layer over the port, under the port lock (the handshake stage).
    void InsertLinkLayer(bool originator);
    void ReleaseSessionPoll();

    // `SessionSetup`: what the session may offer and use; false when it cannot go on (the next
    // state is set then).
    bool SessionSetup();

    // Logging: the pending text goes to the line log after every step.
    void Log(int level, std::string_view text);
    template <typename... Args> void Logf(int level, std::string_view fmt, const Args&... args) {
        Log(level, Format(fmt, args...));
    }
    void LogOnce(int level, std::string_view text);
    // Logs the thread's error text at level 0; false when there was none.
    bool LogThreadError();
    void DaemonLog(std::string_view text);
    // ipdaemon.log's line for the end of a TCP/IP line's session.
    void LogDaemonDisconnect();
    void PollsLog(std::string_view text);
    void FlushLineLog();
    TAbstractLogger& Logger() { return logger_; }
    TLineLog& LineLog() { return lineLog_; }
    TProcessColl& ChildProcesses() { return children_; }

    // Status and display.
    void SetLineStatus(int32_t id, const std::string& text);
    void SetProgramTitle(const std::string& text, bool balloon);
    void SetDisplayString(TDisplayString which, const std::string& text);
    const std::string& DisplayString(TDisplayString which) const {
        return display_[static_cast<size_t>(which)];
    }
    TLineStatusBlock& Status() { return status_; }
    void MarkDisplayChanged() { displayChanged_ = 1; }
    void NotifyDisplay();
    void PublishLineSnapshot();
    TLineSnapshot CopySnapshot();
    void ReportPortErrors();

protected:
    void InvokeExec() override;
    void InvokeDone() override;

private:
    friend class TLineStepper;

    void Initialize();
    void OpenLineLog();
    void ThreadExec();
    void LetsSleep();
    void RunQueuedEvents();
    uint32_t WaitForHandles(std::span<const TWaitHandle> handles, int32_t timeoutMs);
    void CheckSessionLength();
    void ReapChildren();

    // One handler per range of states; the later engine parts own them.
    void DoExtApp();
    void DoCN();
    void DoMisc();
    void DoHSh();
    void DoEMSI();
    void DoWZ();
    void DoFax();
    // The steps of the session stage that drive the protocol.
    void StartProtocol();
    void HandUnreadInputToPort();
    void StartBatch(bool receive, bool send);
    void RunBatch();
    void FinishSession();

    std::array<uint32_t, 4> timeouts_{};
    int32_t tcpPort_ = 0;
    int32_t ipLineNumber_ = 0;
    std::unique_ptr<TCurrentIpHold> currentIp_;
    uint8_t protCore_ = ProtCoreDialup;
    std::string lineName_;
    int32_t lineNumber_ = 0;
    int32_t lineId_ = 0;
    TickTimer pollIntervalTimer_;
    std::atomic<uint32_t> displayChanged_{0};
    std::unique_ptr<TLineEventProcessor> eventProcessor_;
    std::unique_ptr<TLockFile> activeFlag_;
    TMailerThreadLogger logger_{*this};
    TProcessColl children_;

    std::mutex queueLock_;
    std::vector<std::unique_ptr<TMlrEvt>> queue_;
    std::atomic<bool> commandsPending_{false};
    THandle wakeEvent_;

    TDisplayStringData display_;
    TMailerState currentState_ = TMailerState::msNone;
    TMailerState previousState_ = TMailerState::msNone;
    TMailerState nextState_ = TMailerState::msNone;
    bool dialup_ = false;
    bool callLine_ = false;

    mutable std::recursive_mutex portLock_;
    std::unique_ptr<TPort> port_;

    std::unique_ptr<TMailerThreadInitData> session_;
    TickTimer tossTimer_;
    TLineStatusBlock status_;
    std::mutex displayLock_;
    TLineSnapshot snapshot_;

    TLineLog lineLog_;
};

// The seam that runs a line thread's step loop on the caller's thread, one step at a time,
// without starting the thread; tests drive states with it.
class TLineStepper {
public:
    explicit TLineStepper(TMailerThread& line) : line_(line) {}
    // One state step with its wait, as the thread's loop runs it.
    void Step() { line_.InvokeExec(); }
    void SetNextState(TMailerState state) { line_.nextState_ = state; }
    // What the thread does once its loop ended.
    void Done() { line_.InvokeDone(); }

private:
    TMailerThread& line_;
};

// The line list: every line thread from its creation until the dispatcher frees it, dial-up
// lines first, then the TCP/IP lines by number. Changed under its lock, after the polls lock.
class TMailerThreadList {
public:
    std::recursive_mutex& Lock() { return lock_; }
    std::vector<std::unique_ptr<TMailerThread>>& Items() { return items_; }

private:
    std::recursive_mutex lock_;
    std::vector<std::unique_ptr<TMailerThread>> items_;
};
TMailerThreadList& MailerThreads();

// Creates the line thread and lists it, without starting it (tests step it).
TMailerThread* MakeMailerThread(std::unique_ptr<TPort> port, int32_t lineId,
                                std::unique_ptr<TNewIpLineData> handOver);
// MakeMailerThread, then starts the thread.
TMailerThread* CreateMailerThread(std::unique_ptr<TPort> port, int32_t lineId,
                                  std::unique_ptr<TNewIpLineData> handOver);
// Takes a line out of the list; nil when it is not there.
std::unique_ptr<TMailerThread> UnlistMailerThread(TMailerThread* line);
// Waits for a TCP/IP line out of the list and frees it; a call's line then hands its outgoing
// slot on.
void FreeIpLineNow(std::unique_ptr<TMailerThread> line);
bool MainWindowGone();

// Set by a skip or a refuse when [Polls] Flags asks for it: the next offered .TIC file is held
// back or refused.
extern std::atomic<bool> SkipNextTic;
extern std::atomic<bool> RejectNextTic;
