/*
 * Keeps a graph's samples in one array that is shifted in place, and scales values logarithmically
 * for drawing.
 */
#include "widgets/GraphHistory.h"

#include <algorithm>
#include <cmath>

TGraphHistory::TGraphHistory() {
    values_.fill(NoSample);
    values_[Running] = 0;
}

void TGraphHistory::Shift() {
    std::copy(values_.begin() + 1, values_.end(), values_.begin());
    values_[Running] = 0;
}

void TGraphHistory::CopyFrom(std::span<const int32_t> source) {
    const size_t n = std::min(source.size(), values_.size());
    std::copy_n(source.begin(), n, values_.begin());
    std::fill(values_.begin() + static_cast<std::ptrdiff_t>(n), values_.end(), NoSample);
}

// Adding 1 makes 0 give height 0; 10 gives 4, 100 gives 14 and 1000 gives 28.
int Level(int64_t value) {
    // Rounds half to even, as the scale was always drawn.
    return static_cast<int>(std::lrint(std::log(static_cast<double>(value) / 10 + 1) * 6));
}
