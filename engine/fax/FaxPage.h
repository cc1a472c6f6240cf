#pragma once
// One received fax page as it goes into the TIFF file, with the session parameters it came with.

#include <array>
#include <cstdint>
#include <string>

#include "core/base/TObject.h"
#include "core/io/MemStreams.h"

// The eight values of a DCS report, in its order; -1 for a value not given.
enum class TDcsField { VR = 0, BR, WD, LN, DF, EC, BF, ST };
using TDcsValues = std::array<int32_t, 8>;
constexpr TDcsValues NoDcsValues{-1, -1, -1, -1, -1, -1, -1, -1};
inline int32_t DcsValue(const TDcsValues& dcs, TDcsField field) {
    return dcs[static_cast<size_t>(field)];
}

class TFaxPage : public TObject {
public:
    TDcsValues Dcs = NoDcsValues;
    // Unix seconds, UTC.
    uint32_t StartTime = 0;
    // The T.4 data from the page's first EOL to its end.
    TxMemoryStream Data;
    int32_t BadLines = 0;
    int32_t ConsecutiveBadLines = 0;
    // -1 when unknown.
    int32_t Width = -1;
    int32_t Lines = -1;
    // The widest good line; 0 when none.
    int32_t WidestLine = 0;
    std::string StationId;
};
