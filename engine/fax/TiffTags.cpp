#include "engine/fax/TiffTags.h"

#include <array>

namespace {

constexpr size_t EntryValueBytes = 4;

bool WriteHead(TxStream& dir, uint16_t tag, TTiffType type, uint32_t count) {
    return WriteLe16(dir, tag) && WriteLe16(dir, static_cast<uint16_t>(type)) && WriteLe32(dir, count);
}

} // namespace

bool WriteLe16(TxStream& stream, uint16_t value) {
    const std::array<uint8_t, 2> bytes{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    return stream.Write(bytes.data(), bytes.size()) == bytes.size();
}

bool WriteLe32(TxStream& stream, uint32_t value) {
    const std::array<uint8_t, 4> bytes{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                       static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return stream.Write(bytes.data(), bytes.size()) == bytes.size();
}

int64_t PadToWord(TxStream& file) {
    int64_t end = file.Seek(0, TSeekOrigin::End);
    if (end < 0 || end % 2 == 0) return end;
    const uint8_t zero = 0;
    return file.Write(&zero, 1) == 1 ? end + 1 : -1;
}

bool TTiffTagString::WriteEntry(TxStream& file, TxStream& dir) const {
    const size_t size = Text.size() + 1;
    if (!WriteHead(dir, Tag, TTiffType::Ascii, static_cast<uint32_t>(size))) return false;
    if (size <= EntryValueBytes) {
        std::array<char, EntryValueBytes> value{};
        Text.copy(value.data(), Text.size());
        return dir.Write(value.data(), value.size()) == value.size();
    }
    int64_t at = PadToWord(file);
    if (at < 0 || file.Write(Text.c_str(), size) != size) return false;
    return WriteLe32(dir, static_cast<uint32_t>(at));
}

bool TTiffTagInt::WriteEntry(TxStream&, TxStream& dir) const {
    // Little-endian: a SHORT sits in the entry's first two bytes either way.
    return WriteHead(dir, Tag, Type, 1) && WriteLe32(dir, Value);
}

bool TTiffTagRational::WriteEntry(TxStream& file, TxStream& dir) const {
    int64_t at = PadToWord(file);
    if (at < 0 || !WriteLe32(file, Numerator) || !WriteLe32(file, Denominator)) return false;
    return WriteHead(dir, Tag, TTiffType::Rational, 1) && WriteLe32(dir, static_cast<uint32_t>(at));
}
