/*
 * Starts and stops the engine's background services around the shared polls list. The list is
 * created first and destroyed last because the cron thread is given a reference to it. Rescans and
 * snapshots of the outbound are passed to the manager thread, and do nothing or return nil while
 * there is none.
 */
#include <memory>

#include "config/store/CfgStore.h"
#include "core/base/xBase.h"
#include "engine/Mailer.h"
#include "engine/events/CronThread.h"
#include "engine/events/EventsThread.h"
#include "engine/line/MlrThr.h"
#include "engine/polls/Daemon.h"
#include "engine/polls/FidoPolls.h"
#include "engine/polls/OutMgrThread.h"

namespace {

std::unique_ptr<TOutMgrThread> outMgr;

} // namespace

void StartMailerServices() {
    CreateFidoPolls();
    OpenDaemonLog(GetLogsDir());
    StartCronThread(*FidoPolls(), GetLogsDir());
    StartEventsThread();
    outMgr = std::make_unique<TOutMgrThread>();
    // The priority is set before the thread is let run.
    outMgr->SetPriority(plat::ThreadPriority::BelowNormal);
    outMgr->SetSuspended(false);
}

void DropAllPolls() {
    if (TPollColl* polls = FidoPolls()) polls->FreeAll(TPollReason::SysShutDown);
}

void DoneMailers() {
    // Only signalled here and waited for below, so it can finish its round while the other threads
    // are stopped.
    if (outMgr) outMgr->Stop();
    const int lines = MailerThreadCount();
    const int polls = FidoPolls() ? FidoPolls()->Count() : 0;
    // Lines must have ended and DropAllPolls must have run before this point; anything left is a
    // fatal error.
    if (lines != 0 || polls != 0)
        GlobalFail("DoneMailers, MailerThreads.Count=%d, MailerForms.Count=%d, FidoPolls.Count=%d, "
                   "PortsColl.Count=%d",
                   lines, 0, polls, 0);
    StopCronThread();
    StopEventsThread();
    if (outMgr) outMgr->WaitFor();
    outMgr.reset();
    CloseDaemonLog();
    DoneFidoPolls();
}

void RescanOutbound() {
    if (outMgr) outMgr->RequestRescan();
}

std::unique_ptr<TOutNodeColl> OutboundSnapshot() {
    return outMgr ? outMgr->Snapshot() : nullptr;
}
