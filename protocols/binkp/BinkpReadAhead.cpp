#include "protocols/binkp/BinkpReadAhead.h"

#include <algorithm>
#include <cstring>

const uint8_t* TBinkpReadAhead::Take(TxStream& stream, uint32_t count, uint32_t left) {
    if (count > left || count > Size) return nullptr;
    if (len_ - pos_ < count) {
        const size_t kept = len_ - pos_;
        std::memmove(buffer_.data(), buffer_.data() + pos_, kept);
        pos_ = 0;
        len_ = kept;
        // Never past the end of the offer: the size sent is the size the file had.
        const size_t want = std::min(Size - kept, static_cast<size_t>(left) - kept);
        const size_t got = stream.Read(buffer_.data() + kept, want);
        if (got != want) {
            Reset();
            return nullptr;
        }
        len_ += got;
    }
    const uint8_t* block = buffer_.data() + pos_;
    pos_ += count;
    return block;
}
