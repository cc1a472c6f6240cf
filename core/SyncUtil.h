#pragma once
// Small wrappers of events and locks whose failure is an internal error.

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/Handles.h"

// Raise "SetEvent(%d) Error %d" / "ResetEvent(%d) Error %d" on failure.
void SetEvt(plat::Handle h);
void ResetEvt(plat::Handle h);

inline void EnterCritSec(std::recursive_mutex& section) {
    section.lock();
}
inline void LeaveCritSec(std::recursive_mutex& section) {
    section.unlock();
}

// Reverses the bit order of each of n bytes in place (fax page data).
void ReverseBits(uint8_t* buf, size_t n);
