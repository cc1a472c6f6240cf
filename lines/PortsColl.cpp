/*
 * Keeps the list of open device ports and runs two below-normal-priority threads for their lamps.
 * The watcher sleeps on its event and turns a wake-up into a posted message. The fader sleeps
 * until the nearest lamp timer runs out, then walks the ports, under the list's lock, to switch
 * off expired lamps.
 */
#include "lines/PortsColl.h"

#include <algorithm>
#include <climits>

#include "core/base/xBase.h"
#include "core/threads/xThreads.h"
#include "lines/DevicePort.h"

std::atomic<TDevicePortColl*> PortsColl{nullptr};

namespace {

constexpr uint32_t MinFadeWaitMs = 50;

std::atomic<bool> lampsUpdatePending{false};

// A post, never a send: the main thread may be waiting for this thread at shutdown.
void PostLampsUpdate() {
    if (MainWinHandle == 0) return;
    // exchange makes test and set one step, so two threads cannot both post.
    if (lampsUpdatePending.exchange(true)) return;
    PostMainMsg(WM_UPDATE_LAMPS);
}

template <typename Thread> std::unique_ptr<Thread> StartLampThread() {
    auto thread = std::make_unique<Thread>();
    thread->SetPriority(plat::ThreadPriority::BelowNormal);
    thread->SetSuspended(false);
    return thread;
}

template <typename Thread> void StopLampThread(std::unique_ptr<Thread>& thread) {
    // Terminated goes first: the thread tests it right after the wake-up.
    thread->Terminated = true;
    SetEvt(thread->Event);
    thread->WaitFor();
    thread.reset();
}

} // namespace

void TakeLampsUpdate() {
    lampsUpdatePending = false;
}
bool LampsUpdatePending() {
    return lampsUpdatePending;
}

TLampsThread::TLampsThread() : T_Thread("Lamps Watcher"), Event(CreateEvtA()) {}
TLampsThread::~TLampsThread() {
    CloseAndZero(Event);
}

void TLampsThread::InvokeExec() {
    WaitEvtInf(Event);
    if (!Terminated) PostLampsUpdate();
}

TFadeThread::TFadeThread() : T_Thread("Lamps Fader"), Event(CreateEvtA()) {}
TFadeThread::~TFadeThread() {
    CloseAndZero(Event);
}

void TFadeThread::InvokeExec() {
    TDevicePortColl* coll = PortsColl;
    uint32_t left = UINT32_MAX;
    if (coll) {
        coll->Lock();
        for (TDevicePort* port : coll->Ports()) left = std::min(left, port->LampTimeLeftMs());
        coll->Unlock();
    }
    // UINT32_MAX means no port gave a shorter time, so sleep until woken; 10 ms left still waits
    // 50.
    int32_t wait = left == UINT32_MAX ? INFINITE_WAIT : static_cast<int32_t>(std::max(MinFadeWaitMs, left));
    WaitEvt(Event, wait);
    if (Terminated || !coll) return;
    coll->Lock();
    for (TDevicePort* port : coll->Ports()) port->FadeExpiredLamps();
    coll->Unlock();
}

TDevicePortColl::TDevicePortColl()
    : lamps_(StartLampThread<TLampsThread>()), fader_(StartLampThread<TFadeThread>()) {}

TDevicePortColl::~TDevicePortColl() {
    StopLampThread(lamps_);
    StopLampThread(fader_);
}

void TDevicePortColl::Insert(TDevicePort* port) {
    std::lock_guard guard(lock_);
    ports_.push_back(port);
}

void TDevicePortColl::Remove(TDevicePort* port) {
    std::lock_guard guard(lock_);
    std::erase(ports_, port);
}

void CreatePortsColl() {
    // The fader may run before this assignment; it then sees nil, sleeps until woken and finds the
    // list on its next pass.
    if (!PortsColl) PortsColl = new TDevicePortColl();
}

void FreePortsColl() {
    // Cleared first, then deleted: a fader still holding the pointer is joined while lock_ and
    // ports_ exist.
    delete PortsColl.exchange(nullptr);
}
