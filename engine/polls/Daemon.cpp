/*
 * Starts and stops the TCP/IP daemon and turns its accepted and connected sockets into mailer
 * lines. Connections arrive through the consumers that OpenDaemonLog sets, pass to the line
 * keeper's thread while there is one, and end in TakeIncoming or TakeConnectResult, which create
 * the line or drop the connection. OpenDaemonLog has to come before RunDaemon, which refuses to
 * start without the logger. StopDaemon first ends the sources of new sessions, then the lines.
 * Changed nodes or settings reach the polls through RevalidateAllPolls.
 */
#include "engine/polls/Daemon.h"

#include <algorithm>

#include "config/imports/ListImport.h"
#include "config/ini/MemVorIni.h"
#include "config/ini/RegSwitches.h"
#include "config/nodelist/AdvNodeLookup.h"
#include "config/records/CfgContainer.h"
#include "config/records/CfgLock.h"
#include "config/records/DaemonRecs.h"
#include "config/records/MiscRecs.h"
#include "core/base/LngTools.h"
#include "core/base/MessageIds.h"
#include "core/base/xBase.h"
#include "core/text/PathUtil.h"
#include "engine/events/EventProcessor.h"
#include "engine/line/MlrEvt.h"
#include "engine/line/MlrThr.h"
#include "engine/log/DaemonThreadLogger.h"
#include "engine/log/LogContainer.h"
#include "engine/outbound/LockFiles.h"
#include "engine/polls/FidoPolls.h"
#include "engine/polls/IpLineKeeper.h"
#include "engine/polls/IpPollsThread.h"
#include "lines/IpMessages.h"
#include "lines/SockDaemon.h"
#include "lines/WinsockErrors.h"
#include "platform/Sockets.h"
#include "resources/LngIds.h"

namespace {

// The logger is built on this container, so it is made after it and freed before it.
std::unique_ptr<TLogContainer> daemonLog;
std::unique_ptr<TDaemonThreadLogger> daemonLogger;
std::unique_ptr<TDaemonEventProcessor> daemonEvents;
std::unique_ptr<TIPPollsThread> pollsThread;
std::unique_ptr<TLockFile> activeIp;
// Atomic because the line keeper's thread reads it in the two Take functions while the thread that
// starts or stops the daemon sets it. It stays true through most of StopDaemon, so that sessions
// still queued there get their line.
std::atomic<bool> daemonRunning{false};
// Lives while the daemon runs; read by the main thread's handlers, changed by the daemon's start
// and stop on the same thread.
std::unique_ptr<TIpLineKeeper> lineKeeper;

// Asks for the logger at each call instead of keeping it, so text that comes while the log is
// closed is dropped.
class TDaemonLineLog : public TLineDaemonLog {
public:
    void Log(std::string_view text) override {
        if (TAbstractLogger* logger = DaemonLogger()) logger->Log(4, text);
    }
};
TDaemonLineLog lineLog;

// What a failed connect ran into, in the words of the polls log.
std::string ConnectErrorText(int32_t error) {
    switch (error) {
    case plat::WSAECONNREFUSED:
        return LngStr(LngConnectRefused);
    case plat::WSAETIMEDOUT:
        return LngStr(LngConnectTimedOut);
    case plat::WSAENETUNREACH:
    case plat::WSAEHOSTUNREACH:
        return LngStr(LngConnectNoRoute);
    default:
        return error != 0 ? WinsockErrorText(error) : std::string();
    }
}

// The poll is still listed (a result may come after the daemon stopped and polls went).
bool Listed(TPollColl& polls, const TFidoPoll* poll) {
    // Only addresses are compared, so the pointer may belong to a poll that is already freed.
    return std::any_of(polls.Items().begin(), polls.Items().end(),
                       [&](const auto& p) { return p.get() == poll; });
}

// Without a port or a running daemon the connection is dropped together with the object that
// carries it.
void TakeIncoming(std::unique_ptr<TNewIpInLine> in) {
    if (!daemonRunning || !in->Port) return;
    auto handOver = std::make_unique<TNewIpLineData>();
    handOver->TcpPort = in->TcpPort;
    handOver->ProtCore = in->Typ;
    (void)CreateMailerThread(std::move(in->Port), 0, std::move(handOver));
    // Every window shows the session in a tab of its own while it lasts.
    PostMainMsg(WM_REBUILD_TABS);
}

// The list's mutex is held from the look-up to the end, so that the poll stays listed until it is
// released or given to its line. A result whose poll is gone is dropped with its port.
void TakeConnectResult(std::unique_ptr<TWSAConnectResult> result) {
    TPollColl* polls = FidoPolls();
    if (!polls) return;
    std::lock_guard guard(polls->Mutex());
    TFidoPoll* poll = result->Poll;
    if (!poll || !Listed(*polls, poll)) return;
    if (result->Failed || !result->Port || !daemonRunning) {
        // A terminated connect tells nothing about the node, so it is neither counted as a failed
        // try nor followed by a handover of the slot. The poll is released all the same, or it
        // would stay with the daemon.
        if (!result->Terminated && daemonRunning)
            polls->PollNoConnect(*poll, ConnectErrorText(result->Error));
        polls->ReleasePoll(poll);
        if (!result->Terminated) HandOverDaemonSlot();
        return;
    }
    // On success the poll is not released here: it goes to the new line, along with the port.
    auto handOver = std::make_unique<TNewIpLineData>();
    handOver->Poll = poll;
    handOver->TcpPort = result->TcpPort;
    handOver->ProtCore = result->Core;
    (void)CreateMailerThread(std::move(result->Port), 0, std::move(handOver));
    PostMainMsg(WM_REBUILD_TABS);
}

// The pointers are used after the list's lock is gone, so the caller has to be sure that no line
// is freed meanwhile.
std::vector<TMailerThread*> IpLines() {
    std::vector<TMailerThread*> lines;
    TMailerThreadList& list = MailerThreads();
    std::lock_guard lock(list.Lock());
    for (const auto& line : list.Items())
        if (!line->IsDialup()) lines.push_back(line.get());
    return lines;
}

void HandOverIncoming(std::unique_ptr<TNewIpInLine> in) {
    if (lineKeeper)
        lineKeeper->Add(std::move(in));
    else
        TakeIncoming(std::move(in));
}

void HandOverConnectResult(std::unique_ptr<TWSAConnectResult> result) {
    if (lineKeeper)
        lineKeeper->Add(std::move(result));
    else
        TakeConnectResult(std::move(result));
}

// Freeing a line joins its thread, so it goes to the line keeper if there is one; otherwise the
// caller waits for it here.
void FreeEndedIpLine(std::unique_ptr<TMailerThread> line) {
    if (lineKeeper)
        lineKeeper->Add(std::move(line));
    else
        FreeIpLineNow(std::move(line));
}

void WakeDaemonPolls() {
    if (pollsThread) pollsThread->Wake();
}

} // namespace

void OpenDaemonLog(const std::string& logsDir) {
    daemonLog = std::make_unique<TLogContainer>(2, MakeFullPath(logsDir, "ipdaemon.log"), WM_DAEMON_LOG_LINE);
    daemonLogger = std::make_unique<TDaemonThreadLogger>(*daemonLog);
    // The lambda uses daemonLogger without a check, so it has to be unset before the logger is
    // freed.
    SetDaemonLogger([](int level, const std::string& text) { daemonLogger->Log(level, text); });
    LineServices().DaemonLog = &lineLog;
    LineServices().FreeIpLine = &FreeEndedIpLine;
    SetIpIncomingConsumer(HandOverIncoming);
    SetIpConnectConsumer(HandOverConnectResult);
}

// Takes things down from the outside in: first no connection is delivered any more, then no text
// reaches the logger, and only then are the logger and its container freed.
void CloseDaemonLog() {
    SetIpConnectConsumer(nullptr);
    SetIpIncomingConsumer(nullptr);
    SetDaemonLogger(nullptr);
    ResetLineDaemonLog();
    daemonLogger.reset();
    daemonLog.reset();
}

TAbstractLogger* DaemonLogger() {
    return daemonLogger.get();
}

bool DaemonRunning() {
    return daemonRunning;
}

// False, with nothing changed, when the daemon already runs, or when the polls list or the log is
// not there.
bool RunDaemon() {
    TPollColl* polls = FidoPolls();
    if (daemonRunning || !polls || !daemonLogger) return false;
    std::string lists[3];
    int32_t maxIn = 0;
    int32_t maxOut = 0;
    {
        // The settings are copied out under the lock, so that it is not held while the ports open
        // and the threads start.
        TCfgLock lock;
        const TCfgContainer& cfg = Cfg();
        if (cfg.Proxy) SetDaemonProxy(TDaemonProxy{cfg.Proxy->Use, cfg.Proxy->Addr, cfg.Proxy->Port});
        if (cfg.IPData) {
            // At most three port lists are taken; with two stored, the third stays empty.
            for (int i = 0; i < 3 && i < cfg.IPData->Ports->Count(); ++i)
                lists[i] = cfg.IPData->Ports->StringAt(i);
            maxIn = cfg.IPData->MaxIn;
            maxOut = cfg.IPData->MaxOut;
        }
    }
    // A stored list that is no list of ports is refused with its reason in the daemon's log; the
    // rest of the program goes on without the daemon.
    // Before the ports open: the daemon's threads hand sessions over from the first connection.
    // It starts building them once the daemon counts as running.
    lineKeeper = std::make_unique<TIpLineKeeper>(TakeIncoming, TakeConnectResult);
    if (!StartupDaemonWithPortLists(lists[0], lists[1], lists[2], maxIn, maxOut)) {
        // The daemon does not count as running yet, so a session queued before the failure is
        // dropped by Finish instead of getting a line.
        lineKeeper->Finish();
        lineKeeper.reset();
        return false;
    }
    daemonEvents = std::make_unique<TDaemonEventProcessor>();
    pollsThread = std::make_unique<TIPPollsThread>(*polls, *daemonLogger, daemonEvents.get());
    pollsThread->SetPriority(plat::ThreadPriority::BelowNormal);
    pollsThread->SetSuspended(false);
    // Has to be set before the line keeper is resumed, since the Take functions would drop the
    // first sessions otherwise.
    daemonRunning = true;
    IpDaemonActive = true;
    lineKeeper->SetSuspended(false);
    RevalidateAllPolls();
    activeIp = std::make_unique<TLockFile>(MakeFullPath(MemVorIni()->FlagsDir, "active.ip"), true);
    return true;
}

// Does nothing when the daemon is not running. The callback may be empty; it lets the caller
// handle its waiting messages between the steps.
void StopDaemon(const std::function<void()>& processMessages) {
    if (!daemonRunning) return;
    auto process = [&] {
        if (processMessages) processMessages();
    };
    StopIpMonitor();
    pollsThread->Stop();
    StopDaemonThreads();
    pollsThread->WaitFor();
    // Only once "Daemon Polls" has ended: it reads the event processor to its last round.
    daemonEvents.reset();
    CloseDaemonSockets();
    // Connections announced before the sockets closed can still reach the line keeper here, while
    // it exists.
    process();
    // No thread hands over a session any more: what was handed over gets its line, which the
    // stop then ends with the others.
    lineKeeper->Finish();
    lineKeeper.reset();
    std::vector<TMailerThread*> lines = IpLines();
    // Every line is told to end before the first one is waited for, so they shut down side by
    // side: with five lines the wait lasts as long as the slowest, not the sum of all.
    for (TMailerThread* line : lines) line->PostEvent(std::make_unique<TMlrEvtShutdownTerminate>());
    for (TMailerThread* line : lines) line->WaitFor();
    process();
    // The lines are listed afresh, as the messages handled just before may have freed some of
    // them. Each one taken off the list is destroyed at the end of its turn.
    for (TMailerThread* line : IpLines()) {
        std::unique_ptr<TMailerThread> taken = UnlistMailerThread(line);
        if (taken) taken->Terminated = true;
    }
    ShutdownDaemon();
    pollsThread.reset();
    daemonRunning = false;
    IpDaemonActive = false;
    RevalidateAllPolls();
    if (activeIp) activeIp->Release();
    activeIp.reset();
}

void HandOverDaemonSlot() {
    if (pollsThread) pollsThread->HandOver();
}

// The node cache is emptied first, or the polls would be checked against the old node data.
void RevalidateAllPolls() {
    ClearNodeCache();
    if (TPollColl* polls = FidoPolls()) polls->RevalidatePolls();
    RecalcAllPolls();
}

void ReimportListFile(TListFile which) {
    switch (which) {
    case TListFile::Passwords:
        ImportPasswordList();
        break;
    case TListFile::DialupNodes:
        ImportDialupOverrides();
        break;
    case TListFile::IpNodes:
        ImportIPOverrides();
        break;
    }
    RevalidateAllPolls();
}

// The events are posted under the list's lock, so that no line leaves the list meanwhile. IP lines
// get none, as their polls are chosen by the daemon's thread, which is woken instead.
void RecalcAllPolls() {
    {
        TMailerThreadList& list = MailerThreads();
        std::lock_guard lock(list.Lock());
        for (const auto& line : list.Items())
            if (line->IsDialup()) line->PostEvent(std::make_unique<TMlrEvtPollsRecalc>());
    }
    WakeDaemonPolls();
}
