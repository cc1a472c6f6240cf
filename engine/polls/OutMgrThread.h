#pragma once
// "Outbound Manager": scans the outbound tree for the main window's outbound view, with every
// node's files, and tells the window when what it shows has changed.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/polls/OutMgrThread.h is private to the engine; include engine/Mailer.h"
#endif

#include <memory>
#include <mutex>

#include "core/base/Events.h"
#include "core/threads/Thread.h"
#include "engine/outbound/OutItems.h"

class TOutMgrThread : public T_Thread {
public:
    TOutMgrThread();
    ~TOutMgrThread() override;

    // Sets Terminated and wakes the thread.
    void Stop();
    // The next round sends the snapshot to the window even when nothing changed.
    void RequestRescan();
    // A copy of the last snapshot, nil when the outbound is empty.
    std::unique_ptr<TOutNodeColl> Snapshot();

protected:
    void InvokeExec() override;

private:
    THandle wake_;
    std::atomic<bool> rescan_{true};
    std::mutex snapshotLock_;
    std::unique_ptr<TOutNodeColl> snapshot_;
    std::unique_ptr<TOutNodeColl> previous_;
};
