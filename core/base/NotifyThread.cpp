/*
 * Watches a folder on a worker thread and has the main thread run a callback after changes. The
 * constructor opens the watch and makes the thread; Start lets it into Execute, which waits for
 * the stop event or for queued changes, reads the queue and calls Notify. A failure is kept in
 * errorCode_, and CreateNotifyThread raises it when the set-up failed.
 */
#include "core/base/NotifyThread.h"

#include <cerrno>

#include "core/base/Win32Error.h"
#include "platform/Errors.h"
#include "platform/Handles.h"

TNotifyThread::TNotifyThread(std::shared_ptr<TMainThreadCalls> calls, const std::string& folder, bool subtree,
                             uint32_t notifyFilter)
    : calls_(std::move(calls)) {
    if (!watch_.Open(folder, subtree, notifyFilter)) {
        errorCode_ = plat::LastError();
        return;
    }
    valid_ = true;
    // Made only for an open watch: Start and the destructor take a null thread_ as a failed
    // set-up.
    stopEvent_ = CreateEvt(false);
    thread_ = std::make_unique<plat::GatedThread>([this] { Execute(); });
}

TNotifyThread::~TNotifyThread() {
    *callback_ = nullptr;
    if (!thread_) return;
    Stop();
    thread_->Join();
}

void TNotifyThread::Start() {
    if (thread_) thread_->Start();
}

void TNotifyThread::Stop() {
    // The flag is set before the event, so a worker woken by the event finds it set.
    terminated_ = true;
    if (stopEvent_) SetEvt(stopEvent_);
}

void TNotifyThread::SetCallback(TCallback callback) {
    *callback_ = std::move(callback);
}

void TNotifyThread::Notify() {
    if (!calls_) return;
    // The call holds its own reference to the callback slot and looks into it only when run, so
    // clearing the callback also silences calls already queued.
    calls_->Synchronize(
        [callback = callback_] {
            if (*callback) (*callback)();
        },
        stopEvent_);
}

void TNotifyThread::Execute() {
    // The result is WaitObject0 plus the position in waits, so these two must follow the order of
    // that array.
    constexpr uint32_t StopSignalled = plat::WaitObject0;
    constexpr uint32_t ChangesQueued = plat::WaitObject0 + 1;
    while (!terminated_ && watch_.valid()) {
        const plat::WaitHandle waits[] = {stopEvent_, plat::WaitHandle::Readable(watch_.Descriptor())};
        uint32_t result = plat::WaitForHandles(waits, plat::Infinite, false);
        if (result == StopSignalled) break;
        if (result == plat::WaitFailed) {
            errorCode_ = plat::WinErrorFromErrno(errno);
            break;
        }
        if (result != ChangesQueued) continue;
        // The queue is read before the callback runs, so changes made while it runs wake the
        // next wait instead of being taken for this one.
        plat::WatchRead read = watch_.ReadChanges();
        if (read == plat::WatchRead::Failed) {
            errorCode_ = plat::LastError();
            break;
        }
        if (read == plat::WatchRead::Changed && !terminated_) Notify();
    }
    finished_ = true;
    watch_.Close();
}

std::unique_ptr<TNotifyThread> CreateNotifyThread(std::shared_ptr<TMainThreadCalls> calls,
                                                  const std::string& folder, bool subtree,
                                                  uint32_t notifyFilter) {
    auto thread = std::make_unique<TNotifyThread>(std::move(calls), folder, subtree, notifyFilter);
    if (!thread->Valid()) {
        // Copied first, because reset destroys the object that holds the code.
        uint32_t code = thread->ErrorCode();
        thread.reset();
        RaiseWin32Error(code);
        return nullptr;
    }
    thread->Start();
    return thread;
}
