#pragma once
// What the fuzz targets share: a failed oracle check ends the run like a crash, so that libFuzzer
// keeps the input.

#include <cstdio>
#include <cstdlib>
#include <string_view>

inline void FuzzCheck(bool ok, std::string_view what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}
