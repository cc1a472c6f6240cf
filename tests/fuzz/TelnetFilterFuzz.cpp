// Bytes from a telnet caller: the receive filter, fed in pieces of any size, gives the data and
// the answers of a plain reference of the rules (255 doubled, commands 240-249 end at once, SB
// skips up to IAC SE, WILL/DO of options other than 0, 1 and 3 refused); and whatever the output
// side doubles, the filter gives back unchanged.
//
// Input: a byte that seeds the piece sizes, then the bytes of the line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lines/TelnetFilter.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

bool Ours(uint8_t option) {
    return option == 0 || option == 1 || option == 3;
}

struct TReference {
    std::string Data;
    std::string Answers;
};

// The whole line at once; a command cut off by the end of the input is left out.
TReference Reference(const uint8_t* p, size_t n) {
    TReference r;
    size_t i = 0;
    while (i < n) {
        if (p[i] != 255) {
            r.Data.push_back(static_cast<char>(p[i++]));
            continue;
        }
        if (i + 1 >= n) break;
        const uint8_t c = p[i + 1];
        if (c == 255) {
            r.Data.push_back(static_cast<char>(255));
            i += 2;
        } else if (c >= 251) {
            if (i + 2 >= n) break;
            const uint8_t x = p[i + 2];
            if (c == 251 && !Ours(x))
                r.Answers +=
                    std::string{static_cast<char>(255), static_cast<char>(254), static_cast<char>(x)};
            if (c == 253 && !Ours(x))
                r.Answers +=
                    std::string{static_cast<char>(255), static_cast<char>(252), static_cast<char>(x)};
            i += 3;
        } else if (c == 250) {
            size_t j = i + 2;
            bool ended = false;
            while (j < n) {
                if (p[j] != 255) {
                    ++j;
                    continue;
                }
                if (j + 1 >= n) break;
                ended = p[j + 1] == 240;
                j += 2;
                if (ended) break;
            }
            if (!ended) {
                i = n;
                break;
            }
            i = j;
        } else {
            i += 2;
        }
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    uint32_t seed = data[0] | 1u;
    const uint8_t* line = data + 1;
    const size_t n = size - 1;

    TReference got;
    TTelnetFilter filter([&](std::string_view bytes) {
        FuzzCheck(bytes.size() == 3, "an answer is one command");
        got.Answers.append(bytes);
    });
    std::vector<uint8_t> buffer(line, line + n);
    size_t at = 0;
    while (at < n) {
        seed = seed * 1103515245u + 12345u;
        const size_t piece = std::min<size_t>(n - at, 1 + (seed >> 16) % 17);
        const int32_t kept = filter.FilterInput(buffer.data() + at, static_cast<int32_t>(piece));
        FuzzCheck(kept >= 0 && static_cast<size_t>(kept) <= piece, "the filter only removes bytes");
        got.Data.append(reinterpret_cast<const char*>(buffer.data() + at), static_cast<size_t>(kept));
        at += piece;
    }
    const TReference want = Reference(line, n);
    FuzzCheck(got.Data == want.Data, "the data is the reference's");
    FuzzCheck(got.Answers == want.Answers, "the answers are the reference's");

    TTelnetEncoder encoder;
    std::string encoded;
    uint8_t staging[64];
    size_t sent = 0;
    while (sent < n || encoder.PendingIac()) {
        seed = seed * 1103515245u + 12345u;
        const int32_t capacity = static_cast<int32_t>(1 + (seed >> 16) % sizeof staging);
        int32_t produced = 0;
        const int32_t consumed =
            encoder.Encode(line + sent, static_cast<int32_t>(n - sent), staging, capacity, produced);
        FuzzCheck(produced <= capacity && (consumed > 0 || produced > 0), "the encoder moves on");
        encoded.append(reinterpret_cast<const char*>(staging), static_cast<size_t>(produced));
        sent += static_cast<size_t>(consumed);
    }
    TTelnetFilter back([](std::string_view) { FuzzCheck(false, "doubled data holds no command"); });
    const int32_t kept =
        back.FilterInput(reinterpret_cast<uint8_t*>(encoded.data()), static_cast<int32_t>(encoded.size()));
    FuzzCheck(std::string(encoded.data(), static_cast<size_t>(kept)) ==
                  std::string(reinterpret_cast<const char*>(line), n),
              "doubled data comes back whole");
    return 0;
}
