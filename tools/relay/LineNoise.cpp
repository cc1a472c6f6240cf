#include "tools/relay/LineNoise.h"

#include <algorithm>

namespace {

std::mt19937_64 Seeded(uint64_t seed, uint64_t stream) {
    std::seed_seq seq{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32),
                      static_cast<uint32_t>(stream)};
    return std::mt19937_64(seq);
}

} // namespace

// The distance between flips is drawn at once rather than a coin tossed per byte: the same noise
// for a fraction of the work on a fast line.
TLineNoise::TLineNoise(double rate, uint64_t seed, uint64_t stream)
    : active_(rate > 0), random_(Seeded(seed, stream)), gap_(std::clamp(rate, 1e-12, 1.0)) {
    if (active_) NextGap();
}

void TLineNoise::NextGap() {
    clean_ = gap_(random_);
}

uint8_t TLineNoise::Pass(uint8_t byte) {
    if (!active_) return byte;
    if (clean_ > 0) {
        --clean_;
        return byte;
    }
    NextGap();
    return static_cast<uint8_t>(byte ^ (1u << bit_(random_)));
}
