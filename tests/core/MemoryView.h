#pragma once
// A memory stream over bytes that the test keeps: what a reader of stored data is given.

#include <cstdint>
#include <vector>

#include "core/io/MemStreams.h"

inline TxCustomMemoryStream ViewOf(const std::vector<uint8_t>& bytes) {
    TxCustomMemoryStream s;
    s.SetPointer(bytes.data(), static_cast<int64_t>(bytes.size()));
    return s;
}
