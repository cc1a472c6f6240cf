#pragma once
// The design's critical-section calls over the program's re-entrant locks.

#include <mutex>

inline void EnterCritSec(std::recursive_mutex& section) {
    section.lock();
}
inline void LeaveCritSec(std::recursive_mutex& section) {
    section.unlock();
}
