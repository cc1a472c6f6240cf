#pragma once
// Small wrappers of locks, and the bit reversal of fax page data.

#include <cstddef>
#include <cstdint>
#include <mutex>

inline void EnterCritSec(std::recursive_mutex& section) {
    section.lock();
}
inline void LeaveCritSec(std::recursive_mutex& section) {
    section.unlock();
}

// Reverses the bit order of each of n bytes in place (fax page data).
void ReverseBits(uint8_t* buf, size_t n);
