// The header of a mail packet that arrived from outside: any file is classified without
// reading past what it holds, as the header rules say; arcmail extensions of any text.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "core/ftn/PktHeader.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/ScratchDir.h"

namespace {

TPktHeaderKind ExpectedKind(const uint8_t* data, size_t size) {
    const size_t n = size < 126 ? size : 126;
    if (n < 60) return TPktHeaderKind::TooShort;
    auto word = [&](size_t at) { return static_cast<unsigned>(data[at] | data[at + 1] << 8); };
    if (n == 126 && word(0) == 126 && word(2) == 43 && word(122) == 2000) return TPktHeaderKind::Type2000;
    if (word(16) == 2) return TPktHeaderKind::Type22;
    if (((word(40) >> 8) | ((word(40) & 0xFF) << 8)) == word(44)) return TPktHeaderKind::Type2Plus;
    if (word(6) < 13 && word(8) < 32 && word(10) < 25 && word(12) < 61 && word(14) < 61)
        return TPktHeaderKind::Type2;
    return TPktHeaderKind::Unknown;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = (ScratchDir() / "packet.pkt").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    FuzzCheck(PktHeaderKind(path) == ExpectedKind(data, size), "the header rules");
    (void)IsArcmailExt(std::string_view(reinterpret_cast<const char*>(data), size < 8 ? size : 8));
    return 0;
}
