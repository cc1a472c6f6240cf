/*
 * Recognises and consumes handshake sequences at the front of a growing receive buffer.
 * ScanHandshakeSeq erases what it has accepted or rejected but keeps an incomplete sequence, so
 * the caller can append bytes and call again. For a good packet with data it leaves the length,
 * data and CRC in the buffer, and TakeEmsiPacketData must remove them before the next scan.
 * SplitEmsiFields and UnescapeEmsiString then work on the extracted text.
 */
#include "core/HandshakeScanner.h"

#include <algorithm>

#include "core/Crc.h"
#include "core/NumUtil.h"
#include "core/StrUtil.h"

// The row number is cast to TEmsiSeqKind, so the order must match that enum. FindSeqRow skips rows
// whose last flag is false: TZP and PZT are found by their preambles instead.
const TEmsiSeqRow EmsiSeqTable[18] = {
    {"INQ", false, true}, {"REQ", false, true}, {"CLI", false, true},  {"HBT", false, true},
    {"DAT", true, true},  {"ACK", false, true}, {"NAK", false, true},  {"IRQ", false, true},
    {"IIR", false, true}, {"ICI", true, true},  {"ISI", true, true},   {"ISM", true, true},
    {"CHT", false, true}, {"TCH", false, true}, {"TZP", false, false}, {"PZT", false, false},
    {"", false, false},   {"", false, false},
};

namespace {

// "**EMSI_", the name and the four hex characters of a CRC or a length.
constexpr size_t ShortSeqLength = 14;
// The CRC runs from "EMSI_" on.
constexpr size_t CrcStart = 2;

bool CrcMatches(std::string_view text, size_t crcAt, size_t crcCount) {
    const int32_t crc = HexToInt(text.substr(crcAt, 4));
    // A negative value means the four characters were not hex, and matches nothing.
    return crc >= 0 && crc == Crc16Block(text.data() + CrcStart, crcCount);
}

int FindSeqRow(std::string_view upperName) {
    for (int kind = 0; kind < 18; ++kind)
        if (EmsiSeqTable[kind].IsSequence && EmsiSeqTable[kind].Name == upperName) return kind;
    return -1;
}

} // namespace

TEmsiSeqKind ScanHandshakeSeq(std::string& text) {
    // Upper-casing makes the prefix and name case-blind, while the preambles are sought in the
    // text as received. Offsets found in the copy are used on the original, so both must have the
    // same length.
    const std::string upper = UpperCase(text);
    const size_t emsi = upper.find(EmsiSeqPrefix);
    const size_t tzp = text.find(CallerPreamble);
    const size_t pzt = text.find(AnswererPreamble);
    // The earliest find wins. npos is the largest size_t, so a pattern that is absent loses each
    // comparison.
    if (std::min(tzp, pzt) < emsi) {
        if (tzp < pzt) {
            text.erase(0, tzp + CallerPreamble.size());
            return TEmsiSeqKind::TZP;
        }
        text.erase(0, pzt + AnswererPreamble.size());
        return TEmsiSeqKind::PZT;
    }
    if (emsi == std::string::npos) return TEmsiSeqKind::None;
    text.erase(0, emsi);

    const int kind = FindSeqRow(std::string_view(upper).substr(emsi + EmsiSeqPrefix.size(), 3));
    if (kind < 0) {
        // An unknown name may just be cut short, so it is dropped only once a whole short sequence
        // has arrived.
        if (text.size() >= ShortSeqLength) text.erase(0, ShortSeqLength);
        return TEmsiSeqKind::None;
    }
    if (text.size() < ShortSeqLength) return TEmsiSeqKind::None;
    if (!EmsiSeqTable[kind].HasData) {
        // For INQ the CRC covers the eight characters EMSI_INQ, and its hex digits start at offset
        // 10.
        const bool good = CrcMatches(text, 10, 8);
        text.erase(0, ShortSeqLength);
        return good ? static_cast<TEmsiSeqKind>(kind) : TEmsiSeqKind::None;
    }
    const int32_t length = HexToInt(std::string_view(text).substr(10, 4));
    if (length < 0) {
        text.erase(0, ShortSeqLength);
        return TEmsiSeqKind::None;
    }
    const size_t dataLength = static_cast<size_t>(length);
    // 18 is 14 characters up to the data plus 4 of CRC. With a length of 5 the packet needs 23
    // characters, its CRC stands at 19 and covers 17 characters from offset 2.
    if (text.size() < dataLength + 18) return TEmsiSeqKind::None;
    if (CrcMatches(text, dataLength + 14, dataLength + 12)) {
        text.erase(0, 10);
        return static_cast<TEmsiSeqKind>(kind);
    }
    text.erase(0, dataLength + 18);
    // Only a damaged DAT is reported; other damaged packets vanish as None.
    return kind == static_cast<int>(TEmsiSeqKind::DAT) ? TEmsiSeqKind::BadDat : TEmsiSeqKind::None;
}

std::string TakeEmsiPacketData(std::string& text) {
    const int32_t length = text.size() >= 4 ? HexToInt(std::string_view(text).substr(0, 4)) : -1;
    // The 8 counts the length and CRC digits. Nothing is removed on failure, and an empty result
    // can also be a valid packet of length 0.
    if (length < 0 || text.size() < static_cast<size_t>(length) + 8) return {};
    std::string data = text.substr(4, static_cast<size_t>(length));
    text.erase(0, static_cast<size_t>(length) + 8);
    return data;
}

bool SplitEmsiFields(std::string_view data, TStringColl& coll, char close) {
    coll.FreeAll();
    size_t i = 0;
    while (i < data.size()) {
        // Skips the field's opening character without looking at it. With '}' as close, {a}}b}{c}
        // gives the fields a}b and c.
        ++i;
        std::string field;
        bool closed = false;
        while (i < data.size()) {
            const char c = data[i];
            if (c != close) {
                field += c;
                ++i;
            } else if (i + 1 < data.size() && data[i + 1] == close) {
                field += close;
                i += 2;
            } else {
                ++i;
                closed = true;
                break;
            }
        }
        // Fields completed before the unclosed one stay in coll.
        if (!closed) return false;
        coll.Add(field);
    }
    return true;
}

bool UnescapeEmsiString(std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Each failure returns before text is assigned, so the caller's string is then unchanged.
        if (c < 32 || c >= 128) return false;
        if (c != '\\') {
            out += static_cast<char>(c);
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
            continue;
        }
        if (i + 2 >= text.size()) return false;
        const int32_t byte = HexToInt(std::string_view(text).substr(i + 1, 2));
        if (byte < 0) return false;
        // \41 becomes A, while a control code such as \0D becomes a question mark.
        out += byte < 32 ? '?' : static_cast<char>(byte);
        i += 2;
    }
    text = std::move(out);
    return true;
}
