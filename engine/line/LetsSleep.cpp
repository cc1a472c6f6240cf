/*
 * Puts a line thread to rest between steps and wakes it for whatever is due. PostEvent queues a
 * command and raises the wake event; LetsSleep returns at once on a state change, waiting input,
 * an expired timer or a carrier change, and otherwise waits on the wake event, the port's events
 * and the child processes. One call runs at most one queued command, so further ones wait for
 * later calls.
 */
#include <algorithm>
#include <vector>

#include "engine/line/MlrEvt.h"
#include "engine/line/MlrThr.h"

namespace {

// The wait of a link-layer line, which looks at the layer this often.
constexpr uint32_t LinkLayerWaitMs = 20;
constexpr uint32_t WaitFloorMs = 25;
constexpr uint32_t StretchCapMs = 2000;
constexpr uint32_t StretchLimit = 0x3FFFFFFF;
// The wait call takes this many handles.
constexpr size_t MaxWaitHandles = 36;

} // namespace

void TMailerThread::PostEvent(std::unique_ptr<TMlrEvt> command) {
    // Queue, event and flag change under one lock, so the reset in RunQueuedEvents cannot wipe out
    // the signal of a command posted at the same moment.
    std::lock_guard lock(queueLock_);
    queue_.push_back(std::move(command));
    SetEvt(wakeEvent_);
    commandsPending_ = true;
}

void TMailerThread::RunQueuedEvents() {
    std::unique_ptr<TMlrEvt> command;
    {
        std::lock_guard lock(queueLock_);
        if (!queue_.empty()) {
            command = std::move(queue_.front());
            queue_.erase(queue_.begin());
        }
        // While commands remain the event stays set and the next wait ends at once. The reset also
        // happens when no command was found, as the port raises the same event.
        if (queue_.empty()) {
            ResetEvt(wakeEvent_);
            commandsPending_ = false;
        }
    }
    // Runs after the lock is released, so a command may itself post another.
    if (command) command->Run(*this);
}

uint32_t TMailerThread::WaitForHandles(std::span<const TWaitHandle> handles, int32_t timeoutMs) {
    if (Waiter) return Waiter(handles, timeoutMs);
    return WaitEvtCount(static_cast<int>(handles.size()), handles.data(), timeoutMs);
}

void TMailerThread::ReapChildren() {
    // The events part logs the exit lines and moves the ended programs to the program-wide
    // list; until then an ended program is only taken off the line's list.
    std::vector<const TObject*> ended;
    children_.ForEach([&](const TObject* item) {
        const auto* process = static_cast<const TProcessNfo*>(item);
        if (WaitEvt(process->Info.Process, 0) == WAIT_OBJECT_0) ended.push_back(item);
    });
    for (const TObject* item : ended) children_.DeleteAndFree(item);
    FlushLineLog();
}

void TMailerThread::LetsSleep() {
    if (!commandsPending_) {
        if (nextState_ != currentState_) return;
        TMailerThreadInitData& s = *session_;
        if (s.WatchInput)
            s.InputWaiting = LineServices().Modem->ReadIncoming(*this);
        else
            s.InputWaiting = false;
        if (s.InputWaiting) return;
        PublishLineSnapshot();
        if (TimerInstalled(status_.PublicTimer) && TimerExpired(status_.PublicTimer)) {
            nextState_ = s.PublicTimerState;
            ClearPublicTimer();
            return;
        }
        if (TimerInstalled(s.SessionTimer) && TimerExpired(s.SessionTimer)) {
            nextState_ = s.SessionTimerState;
            ClearSessionTimer();
            return;
        }
        TPort* port = port_.get();
        if (s.CarrierChangeState != TMailerState::msNone && port && port->DCD() != port->Carrier()) {
            // The stored carrier is brought in line with DCD, and the state is used up: one change
            // is reported once until a new CarrierChangeState is set.
            port->SetCarrier(!port->Carrier());
            nextState_ = s.CarrierChangeState;
            s.CarrierChangeState = TMailerState::msNone;
            return;
        }
        if (port && port->CharReady()) return;

        std::vector<const TickTimer*> timers{&status_.PublicTimer, &s.SessionTimer};
        if (currentState_ == TMailerState::msIdle) timers.push_back(&s.IdleReinitTimer);
        uint32_t wait = MinTimerLeft(timers);
        if (s.Protocol) wait = std::min(wait, s.Protocol->WaitTime());
        if (wait == 0) return;

        std::vector<TWaitHandle> handles{wakeEvent_};
        if (s.LinkLayerInserted) {
            wait = LinkLayerWaitMs;
        } else if (port) {
            handles.push_back(port->InputEvent());
            if ((s.Protocol && s.Protocol->WantsDrain) || port->OutUsed() != 0)
                handles.push_back(port->OutEmptyEvent());
        }
        const size_t portHandlesEnd = handles.size();
        children_.ForEach([&](const TObject* item) {
            // With both port events in the list the children start at index 3 and end at 35 at the
            // latest. Children beyond the limit do not wake the line, but ReapChildren checks the
            // whole list.
            if (handles.size() < MaxWaitHandles)
                handles.push_back(static_cast<const TProcessNfo*>(item)->Info.Process);
        });
        // Adds an eighth, at most 2000 ms: 800 becomes 900, 40000 becomes 42000. Huge waits are
        // left as they are, so the sum cannot wrap round.
        if (wait < StretchLimit) wait += std::min(StretchCapMs, wait / 8);
        wait = std::max(wait, WaitFloorMs);
        int32_t timeout =
            wait >= static_cast<uint32_t>(INT32_MAX) ? INFINITE_WAIT : static_cast<int32_t>(wait);
        uint32_t result = WaitForHandles(handles, timeout);
        if (result > 127) return;
        size_t index = result - WAIT_OBJECT_0;
        if (index >= portHandlesEnd) {
            ReapChildren();
            return;
        }
        // A port event needs no work here; returning is enough. Index 0 stands for commands and
        // for the port's carrier and error signals alike, so port errors are looked for before the
        // queue.
        if (index != 0) return;
        if (port) {
            port->LockComErrors();
            bool errors = port->ComErrors()->Count() > 0;
            port->UnlockComErrors();
            if (errors) ReportPortErrors();
        }
    }
    RunQueuedEvents();
}
