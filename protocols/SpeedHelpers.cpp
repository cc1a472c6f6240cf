/*
 * Derives a timeout that shrinks and block sizes that grow as the line gets faster, taking speeds
 * below 300 as 300.
 */
#include "protocols/SpeedHelpers.h"

#include <algorithm>
#include <bit>

namespace {

constexpr uint32_t LowestSpeed = 300;

uint32_t Clamp(uint32_t v, uint32_t lo, uint32_t hi) {
    return std::min(std::max(v, lo), hi);
}

} // namespace

uint32_t TimeoutFromSpeed(uint32_t speed, uint32_t minSecs, uint32_t maxSecs) {
    // Before the clamp, 2400 gives 34 seconds and 300 gives 273.
    return Clamp(81920 / std::max(speed, LowestSpeed), minSecs, maxSecs);
}

TBlockSizes BlockSizesFromSpeed(uint32_t speed, uint32_t minBytes, uint32_t maxBytes) {
    // Widened because speed * 128 can overflow 32 bits.
    uint64_t raw = static_cast<uint64_t>(std::max(speed, LowestSpeed)) * 128 / LowestSpeed;
    uint64_t limit =
        std::min(std::max(raw, static_cast<uint64_t>(minBytes) * 4), static_cast<uint64_t>(maxBytes));
    uint32_t start = std::max(static_cast<uint32_t>(limit / 4), minBytes);
    // With bounds 64 and 8192, 14400 gives a limit of 6144, a quarter of that is 1536, and the
    // start becomes 1024. Rounding down can go below minBytes.
    if (start > 0) start = std::bit_floor(start);
    start = std::min(start, maxBytes);
    return {static_cast<uint32_t>(limit), start};
}
