#pragma once
// The run-length codes of one-dimensional T.4 (modified Huffman): white and black terminating
// codes (runs 0-63), their make-up codes (64-1728) and the make-up codes both colours share
// (1792-2560).

#include <cstdint>
#include <span>

struct TT4Code {
    // The code's bits as written in the recommendation, first bit leftmost.
    const char* Bits;
    int32_t Run;
};

std::span<const TT4Code> WhiteT4Codes();
std::span<const TT4Code> BlackT4Codes();
// The extended make-up codes; they stand in both colours' trees.
std::span<const TT4Code> SharedT4MakeUpCodes();
