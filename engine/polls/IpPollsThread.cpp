/*
 * Calls nodes over TCP/IP from a thread that works in rounds. A full round comes when its timer
 * expires or is asked for; any other wake makes a handover round, which considers only polls not
 * called yet. Each round brings the polls up to date with the outbound, then starts calls while
 * slots are free: a socket connect, or a thread of its own for a node with an external
 * application. Those threads are kept in a list under its own lock and joined once they are done.
 */
#include "engine/polls/IpPollsThread.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "config/nodelist/NodeLookup.h"
#include "core/base/xBase.h"
#include "core/ftn/OnlineTimes.h"
#include "core/io/Processes.h"
#include "core/threads/Ticks.h"
#include "engine/external/ExtApps.h"
#include "engine/outbound/Outbound.h"
#include "engine/polls/FidoPolls.h"
#include "engine/polls/IpProtocol.h"
#include "lines/SockDaemon.h"

namespace {

constexpr int32_t FirstStepSleepMs = 2000;
constexpr uint32_t RoundSpreadMs = 60000;
constexpr int32_t ExtPollSettleMs = 100;
constexpr uint32_t TickMs = 50;

} // namespace

TDaemonExtPollThread::TDaemonExtPollThread(TIPPollsThread& owner, TFidoPoll* poll)
    : T_Thread("Daemon ExtPolls"), owner_(owner), poll_(poll) {}

// Makes one pass: runs the node's application, waits for its end and releases the poll. A failed
// start takes the same way out, so the poll is given back then too.
void TDaemonExtPollThread::InvokeExec() {
    std::this_thread::sleep_for(std::chrono::milliseconds(ExtPollSettleMs));
    TAbstractLogger& logger = owner_.Logger();
    const TAdvNode* node = poll_->Node.get();
    TProcessInformation process;
    const std::string command = node->ExtData ? node->ExtData->Application : std::string();
    if (RunExternalApp(nullptr, logger, "TCP/IP Daemon", false, nullptr, process, command, node, poll_)) {
        (void)ResumeProcess(process);
        (void)WaitExternal(process, node, logger);
    } else {
        std::string error = GetErrorMsg();
        logger.Log(0, error.empty() ? std::string("Error starting application") : error);
    }
    ExternalProcessEnded(process, logger, node, poll_);
    TFidoPoll* released = poll_;
    owner_.Polls().ReleasePoll(released);
    // Set only after the release, so that a thread found done has no more business with the polls
    // list. Round joins such threads while it holds the list's lock.
    Done = true;
    Terminated = true;
}

TIPPollsThread::TIPPollsThread(TPollColl& polls, TAbstractLogger& logger, TAbstractEventProcessor* events)
    : T_Thread("Daemon Polls"), polls_(polls), logger_(logger), events_(events), wake_(CreateEvtA()) {}

TIPPollsThread::~TIPPollsThread() {
    CloseAndZero(wake_);
}

void TIPPollsThread::Stop() {
    Terminated = true;
    SetEvt(wake_);
}

int TIPPollsThread::ExtPollCount() {
    std::lock_guard guard(extLock_);
    return static_cast<int>(extPolls_.size());
}

void TIPPollsThread::InvokeExec() {
    if (!started_) {
        // The first step waits up to two seconds before it calculates anything, but a stop cuts
        // the wait short.
        started_ = true;
        logger_.Log(4, "Begin");
        (void)WaitEvt(wake_, FirstStepSleepMs);
        if (Terminated) return;
    }
    // The exchange stands first so that a request for a full round is used up even when the timer
    // has expired as well. A handover round leaves the timer alone and so does not put off the
    // next full one.
    const bool full = fullRound_.exchange(false) || !TimerInstalled(nextRound_) || TimerExpired(nextRound_);
    if (full) SetTimerMs(nextRound_, RandomSpread(RoundSpreadMs));
    if (!NodelistCompiling)
        Round(!full);
    else if (full)
        logger_.Log(4, "Nodelist is compiling - poll calculation skipped");
    ReapConnectThreads();
    // At least a tick: the timer has expired only once the counter is past its expiry.
    (void)WaitEvt(wake_, static_cast<int32_t>(std::max<uint32_t>(TimerLeftMs(nextRound_), TickMs)));
}

void TIPPollsThread::Round(bool handOver) {
    // The outbound's list is fetched before the polls are locked, so that lines and handlers are
    // not held up by it.
    TOutbound* outbound = Outbound();
    std::unique_ptr<TOutNodeColl> list = outbound ? outbound->GetOutColl(false) : nullptr;
    TPollAsker asker = DaemonAsker(events_);
    asker.UncalledOnly = handOver;
    polls_.Lock();
    if (list) polls_.RecalcPolls(*list);
    ReapExtPolls(false);
    // Bounds the loop should the same polls keep coming back: three polls give at most six tries.
    const int tries = 2 * polls_.Count();
    for (int i = 0; i < tries && FreeOutSlots > 0 && !Terminated; ++i) {
        bool pending = false;
        TFidoPoll* poll = nullptr;
        // The loop counts on the list being unlocked after a hit, which is why it locks again once
        // the call is started, and still locked after a miss, for the Unlock at the end.
        if (!GetAvailPoll(polls_, polls_.View(DaemonPollView), pending, asker, logger_, poll,
                          CurrentUtcSlot()))
            break;
        StartIpPoll(poll);
        polls_.Lock();
    }
    polls_.Unlock();
}

void TIPPollsThread::StartIpPoll(TFidoPoll* poll) {
    if (poll->Node->ExtData) {
        auto thread = std::make_unique<TDaemonExtPollThread>(*this, poll);
        thread->SetPriority(plat::ThreadPriority::BelowNormal);
        TDaemonExtPollThread* started = thread.get();
        {
            std::lock_guard guard(extLock_);
            // Listed before it is resumed, so that the thread is already counted and can be reaped
            // when it runs. The plain pointer stays good, since only this polls thread takes
            // entries out.
            extPolls_.push_back(std::move(thread));
        }
        started->SetSuspended(false);
        return;
    }
    const TAdvNodeData* way = SelectedWay(*poll, false);
    int32_t port = 0;
    uint8_t core = 0;
    if (way && SelectIpProtocol(way->IpHost, way->Flags, port, core)) {
        StartConnect(way->IpHost, poll, core, port);
        return;
    }
    // Nothing here can call the node; it is counted, so that it stands off instead of coming back
    // at every round, and said once.
    std::lock_guard guard(polls_.Mutex());
    if (!poll->DaemonRefusalLogged) {
        poll->DaemonRefusalLogged = true;
        logger_.Log(3, Format("%s: no IP way with a protocol flag the daemon calls (%s)",
                              FidoAddrStr(poll->Address()),
                              way ? way->IpHost + "," + way->Flags : std::string()));
    }
    polls_.PollNoConnect(*poll);
    polls_.ReleasePoll(poll);
}

// Takes out the threads that are done, or all of them at the end, and joins them after the lock is
// dropped, so ExtPollCount does not have to wait for an application to finish.
void TIPPollsThread::ReapExtPolls(bool all) {
    std::vector<std::unique_ptr<TDaemonExtPollThread>> ended;
    {
        std::lock_guard guard(extLock_);
        for (auto it = extPolls_.begin(); it != extPolls_.end();) {
            if (all || (*it)->Done) {
                ended.push_back(std::move(*it));
                it = extPolls_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& thread : ended) thread->WaitFor();
}

void TIPPollsThread::InvokeDone() {
    logger_.Log(4, "End");
    // No polls lock is held here, so threads still running can release their polls before they are
    // joined.
    ReapExtPolls(true);
}
