#pragma once
// The layout of nodelist.bin: a header, the net blocks one after another, then the net table.
// All integers are little-endian.

#include <cstdint>

constexpr int32_t NdlSignature = -10;
// The net-table offset while a compilation runs; a file left so is rejected.
constexpr int32_t NdlOffsetPending = -3;
constexpr int64_t NdlHeaderSize = 8;
constexpr int64_t NdlNetEntrySize = 16;
// Record size (8 bits), hub, node and point (16 bits each).
constexpr int64_t NdlIndexEntrySize = 7;
constexpr int32_t NdlMaxNetCount = 65535;
// A record's size must fit the index entry's size byte.
constexpr int64_t NdlMaxRecordSize = 255;

// One entry of the net table; a zone's own entry is stored under net = zone.
struct TNdlNetEntry {
    int32_t Zone = 0;
    int32_t Net = 0;
    int32_t FirstNode = 0;
    int32_t Offset = 0;
};
