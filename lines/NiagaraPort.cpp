#include "lines/NiagaraPort.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/base/xBase.h"
#include "core/text/NumUtil.h"
#include "core/threads/xThreads.h"

TNiagaraPort::TNiagaraPort(std::unique_ptr<TDevicePort> device, bool caller)
    : TMapPort(std::move(device)), device_(static_cast<TDevicePort&>(*Inner())), caller_(caller),
      parser_(log_), inXor_(NiagaraInXor(caller)), outXor_(NiagaraOutXor(caller)) {
    SetTimerTicks(resendTimer_, 0);
}

std::unique_ptr<TNiagaraPort> CreateNiagaraPort(std::unique_ptr<TDevicePort> device, bool caller) {
    return std::make_unique<TNiagaraPort>(std::move(device), caller);
}

void FreeNiagaraPort(std::unique_ptr<TPort>& port) {
    auto* layer = dynamic_cast<TNiagaraPort*>(port.get());
    if (!layer) return;
    std::unique_ptr<TPort> device = layer->TakeInner();
    port = std::move(device);
}

int32_t TNiagaraPort::OutUsed() {
    // A block that is out waiting for its acknowledgement counts one byte, not 256: BinkP writes
    // only while the port holds less than four of its blocks, which with the window counted in
    // full kept it to about half the window, and the line idled while acknowledgements came
    // back. The use is nil only once every block is acknowledged, so draining still waits.
    size_t unsent = 0;
    for (size_t i = 0; i < outCount_; ++i)
        if (!outSlots_[outList_[i]].Sent) ++unsent;
    return static_cast<int32_t>(unsent * 256 + (outCount_ - unsent) + outQueueLen_);
}

void TNiagaraPort::LoseLine(const std::string& why) {
    // A peer that stops acknowledging while the session keeps writing fills the queue: that ends
    // the session, never the program.
    if (lineLost_) return;
    log_.Add(why);
    lineLost_ = true;
    device_.LoseLine(CE_TXFULL);
}

int32_t TNiagaraPort::Write(const void* buffer, int32_t count) {
    if (count <= 0) return count;
    const size_t room = outQueue_.size() - outQueueLen_;
    if (static_cast<size_t>(count) > room) {
        LoseLine(Format("TNiagaraPort.Write Requested=%d Writen=%d", count, room));
        return 0;
    }
    std::memcpy(outQueue_.data() + outQueueLen_, buffer, static_cast<size_t>(count));
    outQueueLen_ += static_cast<size_t>(count);
    Pump(false);
    return count;
}

void TNiagaraPort::PutChar(uint8_t b) {
    if (outQueueLen_ >= outQueue_.size()) {
        LoseLine(Format("TNiagaraPort.PutChar(%d) OutQueueLen(%d) >= cNiagaraOutQueueSize(%d)", b,
                        outQueueLen_, cNiagaraOutQueueSize));
        return;
    }
    outQueue_[outQueueLen_++] = b;
}

bool TNiagaraPort::CharReady() {
    return input_.Compact() > 0;
}

bool TNiagaraPort::GetChar(uint8_t& b) {
    return input_.GetChar(b);
}

void TNiagaraPort::Flush() {
    device_.Flush();
    Pump(true);
}

bool TNiagaraPort::ResendDue() const {
    return !TimerInstalled(resendTimer_) || TimerExpired(resendTimer_);
}

void TNiagaraPort::Pump(bool flushing) {
    ReadInput();
    input_.Compact();
    // Blocks held back by a full buffer move on as soon as the session has read it: the peer
    // resends only blocks that are still missing, so nothing else would deliver them.
    input_.Deliver();
    MakeBlocks(flushing);
    if (WriteOutput(flushing)) device_.Flush();
}

void TNiagaraPort::ReadInput() {
    input_.Compact();
    uint8_t b = 0;
    while (device_.GetChar(b)) {
        switch (parser_.Feed(b ^ inXor_)) {
        case TNiagaraParsed::Nothing:
            break;
        case TNiagaraParsed::GoodBlock:
            blockReceived_ = true;
            if (parser_.Length() > 0) input_.Store(parser_.Seq(), parser_.Data(), parser_.Length());
            ProcessAck(parser_.Ack());
            break;
        case TNiagaraParsed::BadBlock:
            resendRequest_ = true;
            break;
        }
    }
    // Without a gap there is nothing to ask for: the peer resends on its own timer.
    if (input_.Waiting() == 0) resendRequest_ = false;
}

void TNiagaraPort::MakeBlocks(bool flushing) {
    while (outCount_ < MaxOutBlocks && outQueueLen_ > 0) {
        // A short block costs the framing of a full one. The session writes a stream in pieces,
        // so the rest of a piece waits for the next one while blocks of ours are on the way (they
        // keep the line busy), and goes alone when the session flushes and nothing else is out.
        if (outQueueLen_ < NiagaraMaxData && !(flushing && outCount_ == 0)) return;
        auto free =
            std::find_if(outSlots_.begin(), outSlots_.end(), [](const TOutSlot& s) { return !s.InUse; });
        if (free == outSlots_.end()) GlobalFail("TNiagaraPort.GetAvailSlotOut");
        const size_t n = std::min(NiagaraMaxData, outQueueLen_);
        if (n == 0) GlobalFail("Niagara cLen = 0");
        free->InUse = true;
        free->Sent = false;
        free->Length = static_cast<uint8_t>(n);
        std::memcpy(free->Data.data(), outQueue_.data(), n);
        outQueueLen_ -= n;
        std::memmove(outQueue_.data(), outQueue_.data() + n, outQueueLen_);
        lastOutSeq_ = static_cast<uint8_t>((lastOutSeq_ + 1) & NiagaraSeqMask);
        free->Seq = lastOutSeq_;
        outList_[outCount_++] = static_cast<uint8_t>(free - outSlots_.begin());
    }
}

bool TNiagaraPort::WriteOutput(bool flushing) {
    if (nextToSend_ > outCount_) GlobalFail("Niagara OutBlkPos(%d) > OutBlkNum(%d)", nextToSend_, outCount_);
    bool written = false;
    for (; nextToSend_ < outCount_ && device_.OutUsed() < DeviceOutLimit; ++nextToSend_) {
        TOutSlot& slot = outSlots_[outList_[nextToSend_]];
        if (slot.Sent) continue;
        WriteBlock(slot.Seq, slot.Data.data(), slot.Length);
        slot.Sent = true;
        slot.SentTick = TickCounter;
        written = true;
    }
    if (resendRequest_) {
        WriteBlock(0, nullptr, 0);
        written = true;
    }
    if (!written && lastAckMovedNothing_ && outCount_ > 0 && ResendDue() && device_.OutUsed() == 0) {
        TOutSlot& oldest = outSlots_[outList_[0]];
        if (oldest.Seq == (lastAck_ & NiagaraSeqMask)) {
            WriteBlock(oldest.Seq, oldest.Data.data(), oldest.Length);
            oldest.SentTick = TickCounter;
            written = true;
        }
    }
    // The acknowledgement waits a few of the session's steps for a block of ours to carry it: a
    // session that sends writes its next piece as soon as our peer's acks make room, and an
    // empty block for every block or two received would cost a part of the line.
    if (!written && input_.Expected() != lastCarried_ && flushing && ++ackWaitFlushes_ >= AckWaitFlushes) {
        WriteBlock(0, nullptr, 0);
        written = true;
    }
    if (!written && ResendDue() && device_.OutUsed() < KeepAliveOutLimit) {
        WriteBlock(0, nullptr, 0);
        written = true;
    }
    return written;
}

void TNiagaraPort::WriteBlock(uint8_t seq, const uint8_t* data, size_t length) {
    wire_.clear();
    if (!blockReceived_) wire_ += caller_ ? NiagaraCallerPreamble : NiagaraAnswererPreamble;
    uint8_t ack = input_.Expected();
    lastCarried_ = ack;
    ackWaitFlushes_ = 0;
    if (std::exchange(resendRequest_, false)) ack |= NiagaraResendBit;
    AppendNiagaraBlock(wire_, ack, seq, data, length, outXor_);
    device_.Write(wire_.data(), static_cast<int32_t>(wire_.size()));
    SetTimerTicks(resendTimer_, ResendTicks);
}

void TNiagaraPort::RemoveOutBlock(size_t index) {
    outSlots_[outList_[index]].InUse = false;
    std::copy(outList_.begin() + static_cast<std::ptrdiff_t>(index) + 1,
              outList_.begin() + static_cast<std::ptrdiff_t>(outCount_),
              outList_.begin() + static_cast<std::ptrdiff_t>(index));
    --outCount_;
}

uint8_t TNiagaraPort::OldestOutSeq() const {
    return static_cast<uint8_t>((lastOutSeq_ + 1 - outCount_) & NiagaraSeqMask);
}

void TNiagaraPort::ProcessAck(uint8_t ack) {
    const uint8_t expected = ack & NiagaraSeqMask;
    // The queued blocks are numbered in a row from the oldest, so an ack of ours names one of them
    // or the one after the newest. Any other comes from a block that the line held back past
    // newer ones (or is garbage): measured against the queue by sequence distance, it would
    // acknowledge blocks the peer never had, or pass by blocks so far that none is ever freed.
    const size_t covered = static_cast<size_t>((expected - OldestOutSeq()) & NiagaraSeqMask);
    if (covered > outCount_) return;
    lastAckMovedNothing_ = true;
    prevAck_ = lastAck_;
    lastAck_ = ack;
    identicalAcks_ = ack == prevAck_ ? identicalAcks_ + 1 : 0;
    for (size_t i = 0; i < covered; ++i) {
        RemoveOutBlock(0);
        if (nextToSend_ > 0) --nextToSend_;
        identicalAcks_ = 0;
        lastAckMovedNothing_ = false;
    }
    if (outCount_ == 0) return;
    // Equal acks say that the peer still misses our oldest block only once it has had time to
    // receive it: a peer that writes several blocks at once repeats its ack in every one of them.
    const uint32_t oldestAge = TickCounter - outSlots_[outList_[0]].SentTick;
    if (identicalAcks_ >= IdenticalAcksForResend && oldestAge >= ResendTicks && device_.OutUsed() == 0) {
        const size_t n = std::min(BlocksResentOnIdenticalAcks, outCount_);
        for (size_t i = 0; i < n; ++i) outSlots_[outList_[i]].Sent = false;
        nextToSend_ = 0;
    } else if (ack & NiagaraResendBit) {
        for (size_t i = 0; i < outCount_; ++i) {
            TOutSlot& slot = outSlots_[outList_[i]];
            if (slot.Seq != expected) continue;
            slot.Sent = false;
            log_.Add("Resending block data, seq byte = " + HexStr2(slot.Seq));
        }
        nextToSend_ = 0;
        while (nextToSend_ < outCount_ && outSlots_[outList_[nextToSend_]].Sent) ++nextToSend_;
    }
}
