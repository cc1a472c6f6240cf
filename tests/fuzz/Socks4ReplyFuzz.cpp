// The reply of a SOCKS4 proxy, arriving in pieces of any size: the reader takes exactly the
// eight reply bytes and never what follows them, and its result is 0 only for code 90.
//
// Input: a byte that seeds the piece sizes, then the bytes from the proxy.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "lines/Socks4.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    uint32_t seed = data[0] | 1u;
    const uint8_t* reply = data + 1;
    const size_t n = size - 1;
    TSocks4Reply reader;
    size_t taken = 0;
    while (taken < n && !reader.Complete()) {
        seed = seed * 1103515245u + 12345u;
        const size_t piece = std::min<size_t>(n - taken, (seed >> 16) % 12);
        const size_t missing = reader.Missing();
        const size_t got = reader.Feed(reply + taken, piece);
        FuzzCheck(got == std::min(piece, missing), "takes what the reply lacks");
        taken += got;
    }
    FuzzCheck(reader.Complete() == (taken == TSocks4Reply::Size), "complete after eight bytes");
    if (reader.Complete()) {
        const int32_t r = reader.Result();
        const int32_t expected = reply[1] == 90 ? 0 : reply[1] == 0 ? -91 : -static_cast<int32_t>(reply[1]);
        FuzzCheck(r == expected, "the code decides, and only 90 grants");
    } else {
        FuzzCheck(reader.Result() == -91, "an unfinished reply is a refusal");
    }
    return 0;
}
