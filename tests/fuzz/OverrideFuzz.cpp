// Node overrides typed or imported from outside, in either setup: a text parses or fails with
// a message naming the way, and a parsed override prints back to a text that parses to it.
//
// Input: a byte whose lowest bit picks the dial-up setup, then the override text.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/ftn/Overrides.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

bool SameWays(const TColl& a, const TColl& b) {
    if (a.Count() != b.Count()) return false;
    for (int64_t i = 0; i < a.Count(); ++i) {
        const auto* x = a.At<TOvrData>(i);
        const auto* y = b.At<TOvrData>(i);
        if (x->Direct != y->Direct || x->Flags != y->Flags || x->Addr != y->Addr) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool dialup = data[0] & 1;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string err, badWay;
    const auto ways = ParseOverride(text, &err, &badWay, dialup);
    std::string checkErr, checkWay;
    FuzzCheck(CheckOverride(text, dialup, &checkWay, &checkErr) == (ways != nullptr), "the check agrees");
    if (!ways) {
        FuzzCheck(!err.empty() && err == checkErr && badWay == checkWay, "a failure names its fault");
        return 0;
    }
    FuzzCheck(err.empty(), "no message for a good text");
    const std::string printed = OvrCollToText(*ways);
    std::string err2, badWay2;
    const auto again = ParseOverride(printed, &err2, &badWay2, dialup);
    FuzzCheck(again != nullptr, "a printed override parses");
    FuzzCheck(SameWays(*again, *ways) && OvrCollToText(*again) == printed,
              "a printed override parses to itself");
    return 0;
}
