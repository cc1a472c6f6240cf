/*
 * Tells the type of a mail packet from the first 126 bytes of its file and recognises arcmail
 * extensions by their weekday letters. PktHeaderKind tries the layouts in a fixed order, and the
 * first match wins.
 */
#include "core/ftn/PktHeader.h"

#include <array>
#include <cstdint>

#include "core/io/FileStreams.h"
#include "core/text/StrUtil.h"

namespace {

constexpr size_t PktHeaderSize = 126;
// Every word tested outside the full-header check ends before this length, so those tests see only
// bytes really read.
constexpr size_t MinPktHeaderSize = 60;

// Low byte first: the bytes 02 00 give 2, whatever the machine's own order.
uint16_t Word(const std::array<uint8_t, PktHeaderSize>& header, size_t offset) {
    return static_cast<uint16_t>(header[offset] | header[offset + 1] << 8);
}

uint16_t SwapBytes(uint16_t w) {
    return static_cast<uint16_t>(w >> 8 | w << 8);
}

} // namespace

TPktHeaderKind PktHeaderKind(const std::string& fileName) {
    const std::unique_ptr<TDosStream> file = OpenReadStream(fileName);
    if (!file) return TPktHeaderKind::Unreadable;
    std::array<uint8_t, PktHeaderSize> header{};
    size_t got = 0;
    // A read may return fewer bytes than asked, so it repeats until the buffer is full or a read
    // gives 0, which means end of file or failure.
    while (got < header.size()) {
        const size_t n = file->Read(header.data() + got, header.size() - got);
        if (n == 0) break;
        got += n;
    }
    if (got < MinPktHeaderSize) return TPktHeaderKind::TooShort;
    if (got == PktHeaderSize && Word(header, 0) == 126 && Word(header, 2) == 43 && Word(header, 122) == 2000)
        return TPktHeaderKind::Type2000;
    if (Word(header, 16) == 2) return TPktHeaderKind::Type22;
    if (SwapBytes(Word(header, 40)) == Word(header, 44)) return TPktHeaderKind::Type2Plus;
    // The loosest test comes last, as it checks only upper bounds.
    if (Word(header, 6) < 13 && Word(header, 8) < 32 && Word(header, 10) < 25 && Word(header, 12) < 61 &&
        Word(header, 14) < 61)
        return TPktHeaderKind::Type2;
    return TPktHeaderKind::Unknown;
}

bool IsArcmailExt(std::string_view ext) {
    // The first and last characters are not looked at, only the two between.
    if (ext.size() != 4) return false;
    const std::string day = UpperCase(ext.substr(1, 2));
    for (std::string_view name : {"SU", "MO", "TU", "WE", "TH", "FR", "SA"})
        if (day == name) return true;
    return false;
}
