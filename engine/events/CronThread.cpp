/*
 * Runs a background thread that queues polls and starts commands in the minutes their cron texts
 * match. Rebuild compiles the configuration into two tables, and Run goes through them once for
 * each new minute the thread sees. Other threads only set flags and signal the wake event; the
 * worker does the rebuilding itself. The free functions at the end manage the single thread
 * object.
 */
#include "engine/events/CronThread.h"

#include "config/records/CfgContainer.h"
#include "config/records/MiscRecs.h"
#include "config/records/NodeRecs.h"
#include "core/text/GlobalFail.h"
#include "core/text/PathUtil.h"
#include "engine/events/ExtProcesses.h"

namespace {

// Well under a minute, so that an idle thread still looks at the clock several times in each
// minute.
constexpr int32_t CronWaitMs = 10000;

std::unique_ptr<TCronThread> cronThread;

std::unique_ptr<TCronRecord> CompiledCron(const std::string& text) {
    std::string error;
    std::unique_ptr<TCronRecord> cron = ParseCronRec(text, false, false, &error);
    if (!cron) GlobalFail("TCronThread.DoRecalc, ParseCronRec=nil; Error=%s", error);
    return cron;
}

bool MatchesNow(const TCronRecord& cron, const TClockMinute& now) {
    return cron.Matches(UnixToSysTime(cron.Utc ? now.Utc : now.Local));
}

} // namespace

TCronBaseThread::TCronBaseThread(std::string threadName, const TWallClock& clock)
    : T_Thread(std::move(threadName)), wake_(CreateEvtA()), clock_(clock) {}

TCronBaseThread::~TCronBaseThread() {
    CloseAndZero(wake_);
}

void TCronBaseThread::Stop() {
    // The flag goes up before the signal, so the woken worker sees it and leaves before starting
    // anything new.
    Terminated = true;
    SetEvt(wake_);
}

TCronThread::TCronThread(TPollAdder& polls, std::string logFile, const TWallClock& clock)
    : TCronBaseThread("Cronner", clock), polls_(polls), logger_(processes_, std::move(logFile)) {}

TCronThread::~TCronThread() = default;

void TCronThread::Recalc() {
    // Only a request: the tables are replaced in InvokeExec, so Run never walks them while another
    // thread changes them.
    recalcRequested_ = true;
    Wake();
}

void TCronThread::InvokeExec() {
    // The first pass does not wait, so entries that match the starting minute run at once.
    if (!started_) {
        started_ = true;
        Rebuild();
        Run(CurrentMinute(Clock()));
        return;
    }
    // Waiting on the child processes too lets a finished one end the wait early and be reaped
    // promptly.
    std::vector<TWaitHandle> handles{WakeEvent()};
    for (int64_t i = 0; i < processes_.Count(); ++i) handles.emplace_back(processes_.Nfo(i)->Info.Process);
    WaitEvtArr(handles, CronWaitMs);
    if (Terminated) return;
    ReapLoggerProcesses(logger_);
    if (recalcRequested_) Rebuild();
    // Several passes fall within one minute; comparing with handled_ lets just the first of them
    // run the jobs, and the others only reap.
    const TClockMinute now = CurrentMinute(Clock());
    // A rebuild does not count as handling the minute: its runs still happen.
    if (now.Utc != handled_.Utc)
        Run(now);
    else
        ReapProcesses();
}

void TCronThread::InvokeDone() {
    LeaveProcesses(logger_);
}

void TCronThread::Rebuild() {
    // Cleared before reading, so a Recalc that arrives during the rebuild causes another one.
    recalcRequested_ = false;
    std::vector<TPeriodicPoll> perPolls;
    std::vector<TCronApp> apps;
    {
        TCfgLock cfg;
        const TCfgContainer& c = Cfg();
        if (c.PerPolls) {
            for (int64_t i = 0; i < c.PerPolls->Count(); ++i) {
                const TPerPollRec& rec = *c.PerPolls->Rec(i);
                TPeriodicPoll poll{CompiledCron(rec.Cron), {}};
                for (int64_t a = 0; a < rec.List->Count(); ++a) poll.Addrs.push_back(rec.List->Addr(a));
                perPolls.push_back(std::move(poll));
            }
        }
        const int64_t crons = CollCount(c.CrnA.get());
        const int64_t commands = CollCount(c.CrnB.get());
        // The two lists are parallel: cron text i belongs to command i. Unequal counts mean the
        // pairing is lost, so this is treated as an internal error.
        if (crons != commands)
            GlobalFail("TCronThread.DoRecalc RecalcProcs ProcsCron.Count(%d) <> ProcsStrs.Count(%d)", crons,
                       commands);
        for (int64_t i = 0; i < crons; ++i)
            apps.push_back({CompiledCron(c.CrnA->StringAt(i)), c.CrnB->StringAt(i)});
    }
    // Replaced only after everything has compiled. The new tables hold their own data, so Run
    // needs no configuration lock.
    perPolls_ = std::move(perPolls);
    apps_ = std::move(apps);
}

void TCronThread::Run(const TClockMinute& now) {
    handled_ = now;
    for (const TPeriodicPoll& poll : perPolls_)
        if (MatchesNow(*poll.Cron, now))
            for (const TFidoAddress& addr : poll.Addrs) polls_.AddPoll(addr, PollKindCron);
    for (const TCronApp& app : apps_)
        if (MatchesNow(*app.Cron, now)) AttToExec(app.Command, logger_);
}

void StartCronThread(TPollAdder& polls, const std::string& logsDir, const TWallClock& clock) {
    cronThread = std::make_unique<TCronThread>(polls, MakeFullPath(logsDir, "cronapps.log"), clock);
    cronThread->SetPriority(plat::ThreadPriority::Lowest);
    cronThread->SetSuspended(false);
}

void StopCronThread() {
    if (!cronThread) return;
    // The order matters: signal, wait for the thread to end, then destroy. The destructor closes
    // the wake handle, which the worker may be waiting on until it has ended.
    cronThread->Stop();
    cronThread->WaitFor();
    cronThread.reset();
}

void RecalcCron() {
    if (cronThread) cronThread->Recalc();
}
