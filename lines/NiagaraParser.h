#pragma once
// Reads Niagara blocks out of the byte stream of one direction (after the XOR), byte by byte:
// hunts for the sync, undoes the escapes, checks the CRC. Damaged blocks are logged.

#include <array>
#include <cstdint>

#include "core/coll/xColl.h"
#include "lines/NiagaraWire.h"

enum class TNiagaraParsed { Nothing, GoodBlock, BadBlock };

class TNiagaraParser {
public:
    enum class TState : uint8_t { Hunting = 1, Length = 2, Ack = 3, Sequence = 4, DataAndCrc = 5 };

    explicit TNiagaraParser(TStringColl& log) : log_(log) {}

    // The block ends with this byte when the result is not Nothing; a good one stays readable
    // until the next byte.
    TNiagaraParsed Feed(uint8_t b);

    uint8_t Length() const { return length_; }
    uint8_t Ack() const { return ack_; }
    uint8_t Seq() const { return seq_; }
    const uint8_t* Data() const { return block_.data(); }
    TState State() const { return state_; }

private:
    void LogBlock(const char* what);

    TStringColl& log_;
    TState state_ = TState::Hunting;
    int syncCount_ = 0;
    uint32_t crc_ = 0;
    size_t got_ = 0;
    uint8_t length_ = 0;
    uint8_t ack_ = 0;
    uint8_t seq_ = 0;
    std::array<uint8_t, NiagaraMaxData + NiagaraCrcSize> block_{};
};
