/*
 * Threads share one randomly seeded atomic state; a lost exchange reloads it and recomputes.
 */
#include "core/base/Lcg.h"

#include <atomic>
#include <random>

namespace {

std::atomic<uint32_t> state{std::random_device{}()};

} // namespace

uint32_t LcgNext() {
    uint32_t old = state.load(std::memory_order_relaxed);
    uint32_t next;
    do next = old * 134775813u + 1u;
    while (!state.compare_exchange_weak(old, next, std::memory_order_relaxed));
    return next;
}

uint32_t LcgRandom(uint32_t n) {
    // With n = 10, a state of 0x80000000 gives 5; n = 0 gives 0.
    return static_cast<uint32_t>((uint64_t(LcgNext()) * n) >> 32);
}
