/*
 * Gathers SOH data blocks and SYN header blocks from the port byte by byte: the first byte sets
 * the wanted length, and Complete checks the full block. Bytes that start no block are answered at
 * once with a result of their own.
 */
#include "protocols/Fts1Blocks.h"

#include "core/io/xIo.h"

namespace fts1 {

uint8_t HeaderChecksum(const uint8_t* data) {
    uint32_t sum = 0;
    for (size_t i = 0; i < DataSize; ++i) sum += data[i];
    return static_cast<uint8_t>(sum);
}

TReadResult TBlockReader::Read(TPort& port) {
    uint8_t b;
    while (port.GetChar(b)) {
        if (received_ == 0) {
            switch (b) {
            case SOH:
                wanted_ = DataBlockSize;
                break;
            case SYN:
                wanted_ = HeaderBlockSize;
                break;
            case EOT:
                return TReadResult::EndOfFile;
            case EarlyEndByte:
                return TReadResult::EarlyEnd;
            default:
                return TReadResult::Noise;
            }
        }
        block_[received_++] = b;
        if (received_ == wanted_) return Complete();
    }
    return TReadResult::Nothing;
}

TReadResult TBlockReader::Complete() {
    // Only the count is reset: Number and Data still read this block until the next one overwrites
    // it.
    received_ = 0;
    const uint8_t* data = Data();
    // Block 5 must be followed by 0xFA; the cast is needed because ~ works on int.
    bool numbered = block_[2] == static_cast<uint8_t>(~block_[1]);
    if (block_[0] == SYN) {
        bool good = block_[1] == 0 && numbered && HeaderChecksum(data) == block_[3 + DataSize];
        return good ? TReadResult::Header : TReadResult::Bad;
    }
    uint16_t crc = static_cast<uint16_t>(block_[3 + DataSize] << 8 | block_[4 + DataSize]);
    return numbered && Crc16Block(data, DataSize) == crc ? TReadResult::Data : TReadResult::Bad;
}

} // namespace fts1
