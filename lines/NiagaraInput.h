#pragma once
// The receiving half of the link layer: blocks that arrived ahead of the expected one wait in
// slots, sorted by sequence, and go into the input buffer in order as soon as the gap before them
// is filled and the buffer has room.

#include <array>
#include <cstddef>
#include <cstdint>

#include "lines/NiagaraWire.h"

class TNiagaraInput {
public:
    static constexpr size_t Slots = 31;
    static constexpr size_t BufSize = 8192;
    // A block is appended only while the buffer holds less than this, so that a whole one fits.
    static constexpr size_t BufFill = BufSize - NiagaraMaxData;

    // Keeps a good block with data unless it was delivered already, is waiting already or is too
    // far ahead for the slots; then delivers what it can. False when the block was dropped.
    bool Store(uint8_t seq, const uint8_t* data, size_t length);
    // Moves waiting blocks that are next in order into the buffer while it has room.
    void Deliver();

    uint8_t Expected() const { return expected_; }
    size_t Waiting() const { return waiting_; }

    // Unread bytes of the buffer, moved to its front.
    size_t Compact();
    bool GetChar(uint8_t& b);
    size_t Buffered() const { return length_ - readPos_; }

private:
    struct TSlot {
        bool InUse = false;
        uint8_t Seq = 0;
        uint8_t Length = 0;
        std::array<uint8_t, NiagaraMaxData> Data{};
    };

    bool IsWaiting(uint8_t seq) const;
    int FreeSlot() const;

    uint8_t expected_ = 1;
    std::array<TSlot, Slots> slots_{};
    // Slot indexes of the waiting blocks, by distance from the expected sequence.
    std::array<uint8_t, Slots> order_{};
    size_t waiting_ = 0;
    std::array<uint8_t, BufSize> buf_{};
    size_t readPos_ = 0;
    size_t length_ = 0;
};
