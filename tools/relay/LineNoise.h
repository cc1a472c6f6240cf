#pragma once
// Random line noise for one direction of the relay: now and then one bit of a byte turns over.

#include <cstdint>
#include <random>

class TLineNoise {
public:
    // rate: the probability per byte of a flipped bit (0 gives a clean line); stream tells the
    // directions apart, so that one seed does not spoil both at the same offsets.
    TLineNoise(double rate, uint64_t seed, uint64_t stream);

    // The byte as it arrives at the far end.
    uint8_t Pass(uint8_t byte);

private:
    void NextGap();

    bool active_;
    std::mt19937_64 random_;
    std::geometric_distribution<int64_t> gap_;
    std::uniform_int_distribution<int> bit_{0, 7};
    // Clean bytes still to go before the next flip.
    int64_t clean_ = 0;
};
