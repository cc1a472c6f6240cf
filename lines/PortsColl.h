#pragma once
// The open device ports (not owned) and the two threads that drive the main window's activity
// lamps: "Lamps Watcher" tells the dispatcher that lamps changed, "Lamps Fader" switches the RX
// and TX lamps off when their timers run out.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "core/base/xBase.h"
#include "core/threads/xThreads.h"

class TDevicePort;

class TLampsThread : public T_Thread {
public:
    TLampsThread();
    ~TLampsThread() override;

    THandle Event;

protected:
    void InvokeExec() override;
};

class TFadeThread : public T_Thread {
public:
    TFadeThread();
    ~TFadeThread() override;

    THandle Event;

protected:
    void InvokeExec() override;
};

class TDevicePortColl {
public:
    TDevicePortColl();
    ~TDevicePortColl();
    TDevicePortColl(const TDevicePortColl&) = delete;
    TDevicePortColl& operator=(const TDevicePortColl&) = delete;

    void Insert(TDevicePort* port);
    void Remove(TDevicePort* port);
    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }
    // Under the lock.
    const std::vector<TDevicePort*>& Ports() const { return ports_; }

    void WakeWatcher() { SetEvt(lamps_->Event); }
    void WakeFader() { SetEvt(fader_->Event); }

private:
    std::recursive_mutex lock_;
    std::vector<TDevicePort*> ports_;
    std::unique_ptr<TLampsThread> lamps_;
    std::unique_ptr<TFadeThread> fader_;
};

// Created at start-up before any port opens; nil before and after (ports then show no lamps).
extern std::atomic<TDevicePortColl*> PortsColl;
void CreatePortsColl();
void FreePortsColl();

// The lamps message reaches the dispatcher as one queued post: a change while one is queued
// posts nothing more. The dispatcher takes the pending mark before it reads the lamps.
void TakeLampsUpdate();
bool LampsUpdatePending();
