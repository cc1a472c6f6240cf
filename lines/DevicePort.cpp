#include "lines/DevicePort.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "core/base/xBase.h"
#include "core/text/xText.h"
#include "core/threads/xThreads.h"
#include "lines/PortsColl.h"

TDevicePort::TDevicePort()
    : queueEmptyEvent_(CreateEvt(true)), outDataEvent_(CreateEvt(false)), inParkedEvent_(CreateEvt(false)),
      outParkedEvent_(CreateEvt(false)), statusParkedEvent_(CreateEvt(false)),
      deviceAvailableEvent_(CreateEvt(false)), wakeEvent_(CreateEvt(false)), stopEvent_(CreateEvt(false)),
      inputEvent_(CreateEvt(false)), outEmptyEvent_(CreateEvt(true)) {
    SetTimerTicks(readSpacing_, 0);
    SetTimerTicks(writeSpacing_, 0);
    if (TDevicePortColl* coll = PortsColl) coll->Insert(this);
}

TDevicePort::~TDevicePort() {
    if (!shutDown_) {
        // Only reached when a subclass failed in its constructor: no device to stop or close.
        if (TDevicePortColl* coll = PortsColl) coll->Remove(this);
        if (inThread_) inThread_->Terminated = true;
        if (outThread_) outThread_->Terminated = true;
        SetEvt(stopEvent_);
        SetEvt(wakeEvent_);
        SetEvt(queueEmptyEvent_);
        SetEvt(outDataEvent_);
        if (inThread_) inThread_->WaitFor();
        if (outThread_) outThread_->WaitFor();
        inThread_.reset();
        outThread_.reset();
    }
    for (THandle* h :
         {&queueEmptyEvent_, &outDataEvent_, &inParkedEvent_, &outParkedEvent_, &statusParkedEvent_,
          &deviceAvailableEvent_, &wakeEvent_, &stopEvent_, &inputEvent_, &outEmptyEvent_})
        CloseAndZero(*h);
}

void TDevicePort::AttachThreads(std::unique_ptr<TInThread> input, std::unique_ptr<TOutThread> output) {
    inThread_ = std::move(input);
    outThread_ = std::move(output);
    inThread_->SetPriority(plat::ThreadPriority::AboveNormal);
    outThread_->SetPriority(plat::ThreadPriority::AboveNormal);
}

void TDevicePort::StartThreads() {
    inThread_->SetSuspended(false);
    outThread_->SetSuspended(false);
}

void TDevicePort::ShutdownPort() {
    if (shutDown_) return;
    shutDown_ = true;
    if (TDevicePortColl* coll = PortsColl) coll->Remove(this);
    inThread_->Terminated = true;
    outThread_->Terminated = true;
    SetEvt(stopEvent_);
    SetEvt(wakeEvent_);
    SetEvt(queueEmptyEvent_);
    SetEvt(outDataEvent_);
    StopDevice();
    inThread_->WaitFor();
    inThread_.reset();
    outThread_->WaitFor();
    outThread_.reset();
    CloseDevice();
}

void TDevicePort::SetCarrier(bool value) {
    carrier_ = value;
    // The session has taken note of a lost line: DCD follows the device again.
    if (!value) lineLost_ = false;
}

int32_t TDevicePort::Write(const void* buffer, int32_t count) {
    Flush();
    if (count <= 0) return count;
    bool wake = false;
    {
        std::unique_lock guard(outputLock_);
        int32_t waiting = outCount_;
        if (count > PortOutBufSize - waiting) {
            guard.unlock();
            // A peer that keeps sending but stops reading fills the buffer with our replies; that
            // ends its session, never the program.
            SetErrorMsg(Format("Port Output Buffer Overflow (PortOutBufSize=%d, SzWrite=%d)", PortOutBufSize,
                               waiting));
            if (carrier_)
                LoseLine(CE_TXFULL);
            else
                AddComError(std::make_unique<TComError>(CE_TXFULL, 0, 0, static_cast<uint32_t>(waiting)));
            return 0;
        }
        std::memcpy(outBuf_ + waiting, buffer, static_cast<size_t>(count));
        outCount_ = waiting + count;
        // The output-data event stays set until the output thread has emptied the buffer, so only
        // the write into an empty buffer has to hand the bytes out; within a batch the batch's
        // end does.
        if (waiting == 0) {
            ResetEvt(outEmptyEvent_);
            if (outBatchDepth_ > 0)
                outWakeDeferred_ = true;
            else
                wake = HandOutLocked();
        }
    }
    if (wake) SetEvt(outDataEvent_);
    return count;
}

bool TDevicePort::HandOutLocked() {
    // Nothing on its way: a device with room takes the bytes from this thread at once, and
    // neither thread wakes the other (two wake-ups for every few blocks were most of a fast
    // sender's cost). The output thread gets only what the device did not take.
    if (chunkCount_ == 0) {
        const int32_t sent = SendAtOnce(outBuf_, outCount_);
        if (sent > 0) {
            LightLamp(false);
            std::memmove(outBuf_, outBuf_ + sent, static_cast<size_t>(outCount_ - sent));
            outCount_ = outCount_ - sent;
            if (outCount_ == 0) {
                SetEvt(outEmptyEvent_);
                return false;
            }
        }
    }
    return true;
}

bool TDevicePort::OutputSent() {
    std::lock_guard guard(outputLock_);
    return putCharCount_ == 0 && outCount_ == 0 && chunkCount_ == 0;
}

void TDevicePort::BeginOutputBatch() {
    std::lock_guard guard(outputLock_);
    ++outBatchDepth_;
}

void TDevicePort::EndOutputBatch() {
    bool wake = false;
    {
        std::lock_guard guard(outputLock_);
        if (--outBatchDepth_ == 0 && outWakeDeferred_) {
            outWakeDeferred_ = false;
            wake = HandOutLocked();
        }
    }
    if (wake) SetEvt(outDataEvent_);
}

void TDevicePort::Flush() {
    if (putCharCount_ == 0) return;
    int32_t n = std::exchange(putCharCount_, 0);
    Write(putCharBuf_, n);
}

void TDevicePort::PutChar(uint8_t b) {
    putCharBuf_[putCharCount_++] = b;
    if (putCharCount_ == PutCharBufSize) Flush();
}

void TDevicePort::Refill() {
    if (readPos_ != frontLen_) return;
    std::lock_guard guard(inputLock_);
    if (queueLen_ == 0 && frontLen_ == 0) return;
    readPos_ = 0;
    frontLen_ = queueLen_;
    if (queueLen_ > 0) {
        std::swap(front_, queue_);
        queueLen_ = 0;
        if (std::exchange(inputWaitsForRoom_, false)) SetEvt(queueEmptyEvent_);
    } else {
        ResetEvt(inputEvent_);
    }
}

bool TDevicePort::CharReady() {
    if (holdActive_) return true;
    Refill();
    return readPos_ < frontLen_;
}

bool TDevicePort::GetChar(uint8_t& b) {
    if (holdActive_) {
        if (holdPos_ >= holdLen_)
            GlobalFail("TDevicePort.GetChar HoldPos(%d) > HoldLen(%d)", holdPos_ + 1, holdLen_);
        b = static_cast<uint8_t>(holdText_[static_cast<size_t>(holdPos_++)]);
        if (holdPos_ == holdLen_) {
            holdText_.clear();
            holdPos_ = holdLen_ = 0;
            holdActive_ = false;
        }
        return true;
    }
    Refill();
    if (readPos_ >= frontLen_) return false;
    b = front_[readPos_.fetch_add(1)];
    return true;
}

int32_t TDevicePort::GetBlock(uint8_t* buffer, int32_t count) {
    if (holdActive_) return TPort::GetBlock(buffer, count);
    Refill();
    int32_t pos = readPos_;
    int32_t taken = std::min(count, frontLen_ - pos);
    if (taken <= 0) return 0;
    std::memcpy(buffer, front_ + pos, static_cast<size_t>(taken));
    readPos_ = pos + taken;
    return taken;
}

void TDevicePort::PushHold(std::string_view text) {
    if (text.empty()) return;
    holdText_ += text;
    holdLen_ = static_cast<int32_t>(holdText_.size());
    holdActive_ = true;
}

void TDevicePort::AddComError(std::unique_ptr<TComError> error) {
    std::lock_guard guard(errorLock_);
    errors_.Add(std::move(error));
    if (errorEvent_) SetEvt(*errorEvent_);
}

void TDevicePort::LoseLine(uint32_t errorMask) {
    AddComError(std::make_unique<TComError>(errorMask, 0, 0, static_cast<uint32_t>(outCount_.load())));
    std::lock_guard guard(statusLock_);
    lineLost_ = true;
    dcd_ = false;
    UpdateLamps();
}

void TDevicePort::UpdateLamps() {
    uint32_t bits = (ring_ ? LampRING : 0) | (cts_ ? LampCTS : 0) | (dcd_ ? LampDCD : 0) |
                    (dsr_ ? LampDSR : 0) | (txLamp_ ? LampTX : 0) | (rxLamp_ ? LampRX : 0);
    uint32_t old = lamps_;
    if (bits == old) return;
    lamps_ = bits;
    if (TDevicePortColl* coll = PortsColl) coll->WakeWatcher();
    if (((bits ^ old) & LampDCD) && carrierEvent_) SetEvt(*carrierEvent_);
}

void TDevicePort::LightLamp(bool rx) {
    std::lock_guard guard(statusLock_);
    (rx ? rxLamp_ : txLamp_) = true;
    UpdateLamps();
    TickTimer& timer = rx ? rxLampTimer_ : txLampTimer_;
    // A fader that already waits for this timer wakes by itself when the old time is up, finds
    // the timer moved on and waits again.
    const bool fading = TimerInstalled(timer);
    SetTimerTicks(timer, LampTicks);
    if (TDevicePortColl* coll = PortsColl; coll && !fading) coll->WakeFader();
}

uint32_t TDevicePort::LampTimeLeftMs() {
    std::lock_guard guard(statusLock_);
    const TickTimer* timers[] = {&rxLampTimer_, &txLampTimer_};
    return MinTimerLeft(timers);
}

void TDevicePort::FadeExpiredLamps() {
    std::lock_guard guard(statusLock_);
    if (TimerInstalled(rxLampTimer_) && TimerExpired(rxLampTimer_)) {
        rxLamp_ = false;
        ClearTimer(rxLampTimer_);
    }
    if (TimerInstalled(txLampTimer_) && TimerExpired(txLampTimer_)) {
        txLamp_ = false;
        ClearTimer(txLampTimer_);
    }
    UpdateLamps();
}

void TDevicePort::SpaceIo(TickTimer& timer) {
    // A chatty line must not spin the threads: at most one read (write) a tick, roughly.
    if (TimerElapsedTicks(timer) < 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    SetTimerTicks(timer, 1);
}

bool TDevicePort::Park(const THandle& parkedEvent) {
    SetEvt(parkedEvent);
    TWaitHandle waits[] = {deviceAvailableEvent_, stopEvent_};
    if (WaitEvtArr(waits, INFINITE_WAIT) != WAIT_OBJECT_0) return false;
    return true;
}

void TDevicePort::ParkWorkers(bool withStatus) {
    ResetEvt(deviceAvailableEvent_);
    released_ = true;
    SetEvt(wakeEvent_);
    WakeOwnWaits();
    const THandle* parked[] = {&inParkedEvent_, &outParkedEvent_, &statusParkedEvent_};
    const size_t count = withStatus ? 3 : 2;
    TWaitHandle waits[] = {*parked[0], *parked[1], *parked[2]};
    WaitEvtArrAll(std::span<const TWaitHandle>(waits, count), INFINITE_WAIT);
    for (size_t i = 0; i < count; ++i) ResetEvt(*parked[i]);
}

void TDevicePort::ResumeWorkers(bool withStatus) {
    released_ = false;
    ResetEvt(wakeEvent_);
    SetEvt(deviceAvailableEvent_);
    const THandle* parked[] = {&inParkedEvent_, &outParkedEvent_, &statusParkedEvent_};
    const size_t count = withStatus ? 3 : 2;
    TWaitHandle waits[] = {*parked[0], *parked[1], *parked[2]};
    WaitEvtArrAll(std::span<const TWaitHandle>(waits, count), INFINITE_WAIT);
    for (size_t i = 0; i < count; ++i) ResetEvt(*parked[i]);
}

void TInThread::InvokeExec() {
    if (Port.released_) {
        if (Port.Park(Port.inParkedEvent_)) {
            Port.SetWorkTimeouts();
            SetEvt(Port.inParkedEvent_);
        }
        return;
    }
    if (!Pending) {
        if (Port.SpacesIo()) Port.SpaceIo(Port.readSpacing_);
        Bytes = Read(Port.inStaging_, Port.InQueueSize());
        if (Terminated) return;
        // Released while reading: what came in belongs to the next user of the device.
        if (Port.released_) return;
        if (Bytes > 0) Port.LightLamp(true);
        Pending = true;
    }
    HandOver();
}

void TInThread::HandOver() {
    std::unique_lock guard(Port.inputLock_);
    if (Port.inputPurge_) {
        Port.inputPurge_ = false;
        ResetEvt(Port.inputEvent_);
        Pending = false;
        return;
    }
    if (Bytes == 0) {
        Pending = false;
        return;
    }
    // A block is never split: it waits until the consumer has taken the whole queue.
    if (Bytes > TDevicePort::InBufSize - Port.queueLen_) {
        ResetEvt(Port.queueEmptyEvent_);
        Port.inputWaitsForRoom_ = true;
        guard.unlock();
        TWaitHandle waits[] = {Port.queueEmptyEvent_, Port.wakeEvent_};
        WaitEvtArr(waits, INFINITE_WAIT);
        return;
    }
    bool queueWasEmpty = Port.queueLen_ == 0;
    if (queueWasEmpty)
        std::swap(Port.queue_, Port.inStaging_);
    else
        std::memcpy(Port.queue_ + Port.queueLen_, Port.inStaging_, static_cast<size_t>(Bytes));
    Port.queueLen_ += Bytes;
    if (queueWasEmpty && Port.readPos_ == Port.frontLen_) SetEvt(Port.inputEvent_);
    Pending = false;
}

bool TOutThread::TakeChunk() {
    std::lock_guard guard(Port.outputLock_);
    Chunk = 0;
    Pending = false;
    // A batch that is being written goes out whole, once it ends.
    if (Port.outBatchDepth_ > 0) {
        if (Port.outCount_ > 0) Port.outWakeDeferred_ = true;
        ResetEvt(Port.outDataEvent_);
        return false;
    }
    int32_t count = Port.outCount_;
    Chunk = std::min(count, Port.OutChunkLimit());
    if (Chunk > 0) {
        if (Chunk == count) {
            std::swap(Port.outBuf_, Port.outStaging_);
        } else {
            std::memcpy(Port.outStaging_, Port.outBuf_, static_cast<size_t>(Chunk));
            std::memmove(Port.outBuf_, Port.outBuf_ + Chunk, static_cast<size_t>(count - Chunk));
        }
        Port.outCount_ = count - Chunk;
        Port.chunkCount_ = Chunk;
    }
    if (Port.outCount_ == 0) {
        ResetEvt(Port.outDataEvent_);
        // The buffer is empty; the chunk may still be on its way. Set under the lock, so that a
        // write into the empty buffer cannot have its reset overtaken.
        if (Chunk > 0) SetEvt(Port.outEmptyEvent_);
    }
    Pending = Chunk > 0;
    return Pending;
}

void TOutThread::InvokeExec() {
    if (Port.released_) {
        if (Port.Park(Port.outParkedEvent_)) SetEvt(Port.outParkedEvent_);
        return;
    }
    if (!Pending) {
        if (!takeAtOnce_) {
            TWaitHandle waits[] = {Port.outDataEvent_, Port.wakeEvent_};
            WaitEvtArr(waits, INFINITE_WAIT);
            if (Terminated || Port.released_) return;
        }
        takeAtOnce_ = false;
        if (!TakeChunk()) return;
    }
    Port.LightLamp(false);
    if (Port.SpacesIo()) Port.SpaceIo(Port.writeSpacing_);
    int32_t written = Write(Port.outStaging_, Chunk);
    if (Terminated) return;
    std::lock_guard guard(Port.outputLock_);
    if (Port.chunkCount_ == 0 || written >= Chunk) {
        Chunk = 0;
        Port.chunkCount_ = 0;
        Pending = false;
        // What was written while the chunk went out is taken without a wait, unless it is a
        // batch still being written: its end wakes the thread.
        takeAtOnce_ = Port.outCount_ > 0;
        if (takeAtOnce_ && Port.outBatchDepth_ > 0) {
            Port.outWakeDeferred_ = true;
            takeAtOnce_ = false;
        }
    } else if (written > 0) {
        std::memmove(Port.outStaging_, Port.outStaging_ + written, static_cast<size_t>(Chunk - written));
        Chunk -= written;
        Port.chunkCount_ = Chunk;
    }
}
