/*
 * Runs a nodelist compilation on its own thread and blocks look-ups for as long as the session
 * object lives. The session sets the compile flag before the thread starts and clears it only
 * after the thread has ended. One event serves both waits of the thread, the pause between lines
 * and the wait for the window's answer, so Acknowledge cuts either short.
 */
#include "config/nodelist/CompileThread.h"

#include "config/nodelist/NodeLookup.h"
#include "core/base/LngTools.h"
#include "core/text/xText.h"
#include "resources/LngIds.h"

namespace {

constexpr uint32_t PauseTicks = 10;
constexpr int32_t PauseMs = 50;
constexpr int32_t DonePostMs = 100;

} // namespace

TCompileThread::TCompileThread(TCompileJob job, HWND window)
    : T_Thread("Nodelist Compiler"), Compilation(std::move(job)), window_(window), wake_(CreateEvt(false)) {
    Compilation.AfterNodeLine = [this] { Pause(); };
}

TCompileThread::~TCompileThread() {
    CloseAndZero(wake_);
}

void TCompileThread::Acknowledge() {
    // Set before the event, so that the woken loop already finds it true.
    acknowledged_ = true;
    SetEvt(wake_);
}

// Leaves processor time to the lines: 50 ms whenever the half-second timer has run out. Without
// a running tick counter (tools, tests) the timer never installs and nothing pauses.
void TCompileThread::Pause() {
    if (TimerInstalled(pause_) && TimerExpired(pause_)) (void)WaitEvt(wake_, PauseMs);
    if (!TimerInstalled(pause_) || TimerExpired(pause_)) SetTimerTicks(pause_, PauseTicks);
}

void TCompileThread::InvokeExec() {
    // Stored before Done, so whoever sees Done set reads the final result.
    Succeeded = Compilation.Run(Terminated);
    Done = true;
    // The message is posted again about every 100 ms until the window acknowledges it, vanishes or
    // the thread is told to stop.
    while (window_ != 0 && !acknowledged_ && !Terminated && FindWindowSink(window_)) {
        PostMsg(window_, WM_COMPILE_DONE, 0, 0);
        (void)WaitEvt(wake_, DonePostMs);
    }
    Terminated = true;
}

TNodelistCompileSession::TNodelistCompileSession(TCompileJob job, HWND window) {
    {
        // Under one lock, so no holder of it sees the flag set with the old reader still in place.
        TNdlLock lock;
        NodelistCompiling = true;
        FreeNodeController();
    }
    thread_ = std::make_unique<TCompileThread>(std::move(job), window);
    thread_->SetSuspended(false);
}

TNodelistCompileSession::~TNodelistCompileSession() {
    thread_->Terminated = true;
    // Wakes a waiting thread, so WaitFor need not sit out the pause.
    thread_->Acknowledge();
    thread_->WaitFor();
    thread_.reset();
    TNdlLock lock;
    FreeNodeController();
    NodelistCompiling = false;
}

void TNodelistCompileSession::RequestStop() {
    stopRequested_ = true;
    thread_->Terminated = true;
    thread_->Acknowledge();
}

std::string TNodelistCompileSession::StatusText() const {
    const TCompileProgress p = Progress();
    // Tested first, since a failed run is also finished and would otherwise read as merely
    // stopped.
    if (!p.Error.empty()) return p.Error;
    if (Finished()) return LngStr(Succeeded() ? LngCompilingFinished : LngCompilingStopped);
    return FormatLng(LngCompilingNet, p.Zone, p.Net);
}
