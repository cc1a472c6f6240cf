#pragma once
// The worker of a folder monitor: it waits for the folder's change notifications and hands each
// to the main thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/base/Events.h"
#include "core/base/MainThreadCalls.h"
#include "platform/DirectoryWatch.h"
#include "platform/GatedThread.h"

class TNotifyThread {
public:
    using TCallback = std::function<void()>;

    // Sets up the notification for folder; on failure the thread is not valid and ErrorCode says
    // why. Nothing runs until Start.
    TNotifyThread(std::shared_ptr<TMainThreadCalls> calls, const std::string& folder, bool subtree,
                  uint32_t notifyFilter);
    // Clears the callback, stops the worker and waits for it; the stop event ends every wait of
    // the worker, so this never hangs.
    virtual ~TNotifyThread();
    TNotifyThread(const TNotifyThread&) = delete;
    TNotifyThread& operator=(const TNotifyThread&) = delete;

    void Start();
    void Stop();
    // Main thread only, like the callback itself.
    void SetCallback(TCallback callback);

    [[nodiscard]] bool Valid() const { return valid_; }
    // The code of the failure that ended or prevented the worker; 0 for none.
    [[nodiscard]] uint32_t ErrorCode() const { return errorCode_; }
    [[nodiscard]] bool Finished() const { return finished_; }

protected:
    // Runs the callback on the main thread, when one is set then.
    virtual void Notify();

private:
    void Execute();

    std::shared_ptr<TMainThreadCalls> calls_;
    plat::DirectoryWatch watch_;
    // The worker closes the watch when it ends; this stays as the set-up left it.
    bool valid_ = false;
    THandle stopEvent_;
    // Shared with the calls queued for the main thread, which may outlive the thread.
    std::shared_ptr<TCallback> callback_ = std::make_shared<TCallback>();
    std::atomic<uint32_t> errorCode_{0};
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::unique_ptr<plat::GatedThread> thread_;
};

// A started worker for folder; raises EWin32Error when the folder cannot be watched.
[[nodiscard]] std::unique_ptr<TNotifyThread> CreateNotifyThread(std::shared_ptr<TMainThreadCalls> calls,
                                                                const std::string& folder, bool subtree,
                                                                uint32_t notifyFilter);
