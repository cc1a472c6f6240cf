#pragma once
// The samples behind a traffic graph: 2000 shown values, newest at index 1999 (-1: no sample),
// and at index 2000 the running value of the tick still being counted.

#include <array>
#include <cstdint>
#include <span>

class TGraphHistory {
public:
    static constexpr int Size = 2001;
    static constexpr int Running = 2000;
    static constexpr int32_t NoSample = -1;

    TGraphHistory();

    int32_t operator[](int index) const { return values_[static_cast<size_t>(index)]; }
    int32_t& operator[](int index) { return values_[static_cast<size_t>(index)]; }

    // Ends a tick: every value moves one place towards the past, the finished running value into
    // the newest shown place, and the running value starts again from 0.
    void Shift();
    // Takes another history's values from index 0 on; a shorter source (the IP monitor keeps
    // 2000) leaves the places beyond it without a sample.
    void CopyFrom(std::span<const int32_t> source);

    friend bool operator==(const TGraphHistory&, const TGraphHistory&) = default;

private:
    std::array<int32_t, Size> values_;
};

// The logarithmic height of a traffic value shared by the gauges and the graphs.
int Level(int64_t value);
