#pragma once
// The blocks an FTS-0001 sender sends, and the reader that gathers them from the port.

#include <array>
#include <cstdint>

#include "lines/Port.h"

namespace fts1 {

constexpr uint8_t SOH = 0x01;
constexpr uint8_t EOT = 0x04;
constexpr uint8_t ACK = 0x06;
constexpr uint8_t NAK = 0x15;
constexpr uint8_t SYN = 0x16;
// Some senders end a file with this byte instead of EOT.
constexpr uint8_t EarlyEndByte = 0xAE;
constexpr uint8_t WantCrc = 'C';

constexpr size_t DataSize = 128;
// SOH, number, complement, data, CRC-16 high and low.
constexpr size_t DataBlockSize = 3 + DataSize + 2;
// SYN, 0, 0xFF, data, 8-bit sum.
constexpr size_t HeaderBlockSize = 3 + DataSize + 1;

// The header block's data.
constexpr size_t HeaderSizeOffset = 0;
constexpr size_t HeaderTimeOffset = 4;
constexpr size_t HeaderDateOffset = 6;
constexpr size_t HeaderNameOffset = 8;
constexpr size_t HeaderNameSize = 16;
constexpr size_t HeaderProgramOffset = 25;
constexpr size_t HeaderProgramSize = 16;

enum class TReadResult : uint8_t {
    Nothing = 1,
    Noise = 2,
    Bad = 3,
    Header = 4,
    Data = 5,
    EndOfFile = 6,
    EarlyEnd = 7,
};

uint8_t HeaderChecksum(const uint8_t* data);

class TBlockReader {
public:
    // Takes bytes while the port has them, keeping a block cut short for the next call.
    TReadResult Read(TPort& port);
    // Discards a block begun.
    void Restart() { received_ = 0; }

    [[nodiscard]] uint8_t Number() const { return block_[1]; }
    [[nodiscard]] const uint8_t* Data() const { return block_.data() + 3; }
    [[nodiscard]] uint32_t Received() const { return received_; }

private:
    TReadResult Complete();

    std::array<uint8_t, DataBlockSize> block_{};
    uint32_t received_ = 0;
    uint32_t wanted_ = 0;
};

} // namespace fts1
