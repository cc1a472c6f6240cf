#pragma once
// The file being sent, read in large pieces and handed out a data block at a time: a read for
// every 4 KiB block was most of a sender's system calls.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/io/Streams.h"

class TBinkpReadAhead {
public:
    static constexpr size_t Size = 64 * 1024;

    // Forgets what was read ahead: another file, or a seek in this one.
    void Reset() { pos_ = len_ = 0; }
    // The next count bytes of the file, which has left bytes from where the taking stands
    // (count <= left). The block stays valid until the next Take or Reset; nil when the file
    // could not be read or was shorter.
    const uint8_t* Take(TxStream& stream, uint32_t count, uint32_t left);

private:
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(Size);
    size_t pos_ = 0;
    size_t len_ = 0;
};
