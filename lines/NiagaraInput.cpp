#include "lines/NiagaraInput.h"

#include <cstring>

bool TNiagaraInput::IsWaiting(uint8_t seq) const {
    for (size_t i = 0; i < waiting_; ++i)
        if (slots_[order_[i]].Seq == seq) return true;
    return false;
}

int TNiagaraInput::FreeSlot() const {
    for (size_t i = 0; i < Slots; ++i)
        if (!slots_[i].InUse) return static_cast<int>(i);
    return -1;
}

bool TNiagaraInput::Store(uint8_t seq, const uint8_t* data, size_t length) {
    // Only as many blocks as there are slots can be ahead of a peer that keeps to its window; one
    // further ahead (or with a sequence no peer counts to) comes from a peer that does not, and
    // keeping it could leave no slot for the block that fills the gap.
    if (seq > NiagaraSeqMask) return false;
    const int ahead = SeqDiff(seq, expected_);
    if (ahead < 0 || ahead >= static_cast<int>(Slots) || IsWaiting(seq)) return false;
    const int free = FreeSlot();
    if (free < 0) return false;
    TSlot& slot = slots_[static_cast<size_t>(free)];
    slot.InUse = true;
    slot.Seq = seq;
    slot.Length = static_cast<uint8_t>(length);
    std::memcpy(slot.Data.data(), data, length);
    size_t at = waiting_;
    while (at > 0 && SeqDiff(slots_[order_[at - 1]].Seq, expected_) > ahead) {
        order_[at] = order_[at - 1];
        --at;
    }
    order_[at] = static_cast<uint8_t>(free);
    ++waiting_;
    Deliver();
    return true;
}

void TNiagaraInput::Deliver() {
    while (waiting_ > 0 && length_ < BufFill) {
        TSlot& slot = slots_[order_[0]];
        if (slot.Seq != expected_) return;
        std::memcpy(buf_.data() + length_, slot.Data.data(), slot.Length);
        length_ += slot.Length;
        expected_ = static_cast<uint8_t>((expected_ + 1) & NiagaraSeqMask);
        slot.InUse = false;
        --waiting_;
        std::memmove(order_.data(), order_.data() + 1, waiting_);
    }
}

size_t TNiagaraInput::Compact() {
    if (readPos_ > 0) {
        std::memmove(buf_.data(), buf_.data() + readPos_, length_ - readPos_);
        length_ -= readPos_;
        readPos_ = 0;
    }
    return length_;
}

bool TNiagaraInput::GetChar(uint8_t& b) {
    if (readPos_ >= length_) return false;
    b = buf_[readPos_++];
    return true;
}
