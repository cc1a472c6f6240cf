/*
 * Runs one thread that sleeps until a second copy of the program connects, then posts
 * WM_ACTIVATE_INSTANCE. StartEventWaiter creates and releases it; StopEventWaiter sets Terminated,
 * wakes it, joins it and frees it, in that order.
 */
#include "core/threads/EventWaiter.h"

#include <memory>

#include "core/base/Events.h"
#include "core/base/MessageIds.h"
#include "core/base/Messages.h"
#include "core/threads/Thread.h"
#include "platform/Instance.h"

namespace {

// The named activation event is two descriptors here: our own event, which shutdown sets to wake
// the thread, and the socket a second copy of the program connects to.
class TEventWaiter : public T_Thread {
public:
    TEventWaiter()
        : T_Thread("Event Waiter"), event_(CreateEvtA()),
          listener_(plat::ListenActivation(ActivateEventName)) {}
    // Runs before the base destructor, so the thread must already have ended, or it would wait on
    // closed handles.
    ~TEventWaiter() override {
        CloseAndZero(event_);
        CloseAndZero(listener_);
    }
    void Wake() { SetEvt(event_); }

protected:
    void InvokeExec() override {
        if (!event_) {
            Terminated = true;
            return;
        }
        TWaitHandle handles[2] = {event_, listener_};
        int count = listener_ ? 2 : 1;
        uint32_t result = WaitEvtA(count, handles, INFINITE_WAIT, false);
        bool activated = result == WAIT_OBJECT_0 ||
                         (result == WAIT_OBJECT_0 + 1 && plat::AcceptActivation(listener_.get()));
        // A wake for shutdown also counts as activated; Terminated holds the message back.
        if (activated && !Terminated) PostMainMsg(WM_ACTIVATE_INSTANCE);
    }

private:
    THandle event_;
    plat::UniqueFd listener_;
};

std::unique_ptr<TEventWaiter> waiter;

} // namespace

void StartEventWaiter() {
    waiter = std::make_unique<TEventWaiter>();
    waiter->SetPriority(plat::ThreadPriority::Highest);
    waiter->SetSuspended(false);
}

void SignalEventWaiterStop() {
    if (!waiter) return;
    // Set before the wake, so the thread sees it when WaitEvtA returns.
    waiter->Terminated = true;
    waiter->Wake();
}

void StopEventWaiter() {
    if (!waiter) return;
    SignalEventWaiterStop();
    waiter->WaitFor();
    waiter.reset();
}
