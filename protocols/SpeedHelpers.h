#pragma once
// Timeouts and block sizes scaled to the line speed, for the one-way protocols and Hydra.

#include <cstdint>

// 81920 div speed seconds (speed at least 300), clamped to [minSecs, maxSecs].
[[nodiscard]] uint32_t TimeoutFromSpeed(uint32_t speed, uint32_t minSecs, uint32_t maxSecs);

struct TBlockSizes {
    // The largest block for the speed.
    uint32_t Limit;
    // The block a transfer begins with: a power of two no larger than maxBytes.
    uint32_t Start;
};

[[nodiscard]] TBlockSizes BlockSizesFromSpeed(uint32_t speed, uint32_t minBytes, uint32_t maxBytes);
