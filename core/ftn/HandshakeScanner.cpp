/*
 * Finds EMSI sequences and two preambles in received text and unpacks packet data. Append adds
 * characters; Scan cuts noise and the next finished sequence off the front and returns its kind.
 * After a good data sequence the buffer begins at the length digits, so TakePacketData must come
 * before the next Scan, which would search the packet as ordinary text. An incomplete sequence
 * stays in the buffer until more arrives, and clean_ remembers how far no sequence begins.
 * SplitEmsiFields and UnescapeEmsiString work on plain text, apart from the scanner.
 */
#include "core/ftn/HandshakeScanner.h"

#include <algorithm>

#include "core/io/Crc.h"
#include "core/text/NumUtil.h"
#include "core/text/StrUtil.h"

// Row numbers are cast to TEmsiSeqKind, so the order must follow that enum. FindSeqRow passes over
// rows whose IsSequence is false.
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
    return crc >= 0 && crc == Crc16Block(text.data() + CrcStart, crcCount);
}

int FindSeqRow(std::string_view upperName) {
    for (int kind = 0; kind < 18; ++kind)
        if (EmsiSeqTable[kind].IsSequence && EmsiSeqTable[kind].Name == upperName) return kind;
    return -1;
}

// A sequence that begins this few characters before the end may still be incomplete.
constexpr size_t LongestPartial = std::max(EmsiSeqPrefix.size(), CallerPreamble.size()) - 1;

bool IsEmsiPrefixAt(std::string_view text, size_t at) {
    if (text.size() - at < EmsiSeqPrefix.size()) return false;
    for (size_t i = 0; i < EmsiSeqPrefix.size(); ++i)
        if (UpperChar(text[at + i]) != EmsiSeqPrefix[i]) return false;
    return true;
}

struct TSeqStart {
    size_t At;
    TEmsiSeqKind Kind; // DAT stands for any EMSI sequence, None for no start at all
};

// The first place from from on where "**EMSI_" (in any case) or a preamble begins.
TSeqStart FindFirstStart(std::string_view text, size_t from) {
    // Each of the two first characters is looked for on its own: a byte search runs fastest.
    size_t star = text.find('*', from);
    size_t dash = text.find('-', from);
    while (star != std::string_view::npos || dash != std::string_view::npos) {
        // npos is the largest value, so a character that is absent loses the comparison, and the
        // nearer candidate is tried first.
        if (star < dash) {
            if (IsEmsiPrefixAt(text, star)) return {star, TEmsiSeqKind::DAT};
            star = text.find('*', star + 1);
            continue;
        }
        if (text.substr(dash, CallerPreamble.size()) == CallerPreamble) return {dash, TEmsiSeqKind::TZP};
        if (text.substr(dash, AnswererPreamble.size()) == AnswererPreamble) return {dash, TEmsiSeqKind::PZT};
        dash = text.find('-', dash + 1);
    }
    return {text.size(), TEmsiSeqKind::None};
}

struct TSeqScan {
    TEmsiSeqKind Kind;
    // Characters to cut off the front.
    size_t Cut;
    // When nothing was cut: no sequence begins before this position.
    size_t Clean;
};

// One scan of text, in which no sequence begins before from.
TSeqScan ScanSeq(std::string_view text, size_t from) {
    const TSeqStart start = FindFirstStart(text, from);
    if (start.Kind == TEmsiSeqKind::None) {
        // The last LongestPartial characters may be the head of a sequence still arriving, so they
        // are searched again next time.
        const size_t seen = text.size() > LongestPartial ? text.size() - LongestPartial : 0;
        return {TEmsiSeqKind::None, 0, std::max(from, seen)};
    }
    if (start.Kind == TEmsiSeqKind::TZP) return {start.Kind, start.At + CallerPreamble.size(), 0};
    if (start.Kind == TEmsiSeqKind::PZT) return {start.Kind, start.At + AnswererPreamble.size(), 0};

    const size_t emsi = start.At;
    const std::string_view seq = text.substr(emsi);
    const int kind = FindSeqRow(UpperCase(seq.substr(EmsiSeqPrefix.size(), 3)));
    // Below 14 characters the name may be incomplete, so just the noise ahead of it is cut. From
    // 14 on, an unknown name is skipped.
    if (kind < 0) return {TEmsiSeqKind::None, emsi + (seq.size() >= ShortSeqLength ? ShortSeqLength : 0), 0};
    if (seq.size() < ShortSeqLength) return {TEmsiSeqKind::None, emsi, 0};
    if (!EmsiSeqTable[kind].HasData) {
        // The CRC covers 8 characters, "EMSI_" and the name, and its digits follow at offset 10.
        const bool good = CrcMatches(seq, 10, 8);
        return {good ? static_cast<TEmsiSeqKind>(kind) : TEmsiSeqKind::None, emsi + ShortSeqLength, 0};
    }
    const int32_t length = HexToInt(seq.substr(10, 4));
    if (length < 0) return {TEmsiSeqKind::None, emsi + ShortSeqLength, 0};
    const size_t dataLength = static_cast<size_t>(length);
    // 18 is the 14 characters up to the length digits plus the four of the CRC behind the data.
    if (seq.size() < dataLength + 18) return {TEmsiSeqKind::None, emsi, 0};
    // With length 0005 the CRC covers 17 characters from "EMSI_" on and stands at offset 19.
    // Cutting 10 leaves length, data and CRC for TakePacketData.
    if (CrcMatches(seq, dataLength + 14, dataLength + 12))
        return {static_cast<TEmsiSeqKind>(kind), emsi + 10, 0};
    // A damaged DAT has a kind of its own; other damaged data sequences are cut and reported as
    // None.
    const TEmsiSeqKind bad =
        kind == static_cast<int>(TEmsiSeqKind::DAT) ? TEmsiSeqKind::BadDat : TEmsiSeqKind::None;
    return {bad, emsi + dataLength + 18, 0};
}

} // namespace

void THandshakeScanner::Append(std::string_view received) {
    buffer_.append(received);
}

TEmsiSeqKind THandshakeScanner::Scan() {
    const TSeqScan scan = ScanSeq(Text(), clean_);
    // One call makes at most one such cut, so None can also mean that noise went while a further
    // sequence still waits in the buffer.
    if (scan.Cut > 0) {
        Cut(scan.Cut);
        clean_ = 0;
        return scan.Kind;
    }
    // An unfinished sequence at the front gives 0 here, which keeps the trimming below away from
    // it.
    clean_ = scan.Clean;
    // Nothing pending that could still complete lies before clean_: old noise goes, in steps of
    // NoiseKept, so that dropping it costs nothing per read.
    if (Text().size() > 2 * NoiseKept && clean_ >= Text().size() - LongestPartial)
        Erase(Text().size() - NoiseKept);
    return scan.Kind;
}

std::string THandshakeScanner::TakePacketData() {
    const std::string_view text = Text();
    const int32_t length = text.size() >= 4 ? HexToInt(text.substr(0, 4)) : -1;
    // 8 stands for the four length digits and the four CRC characters. An incomplete packet stays
    // in place and gives an empty string; so does a packet of length 0, but that one is removed.
    if (length < 0 || text.size() < static_cast<size_t>(length) + 8) return {};
    // Copied before Erase, which may shift the buffer under the view.
    std::string data(text.substr(4, static_cast<size_t>(length)));
    Erase(static_cast<size_t>(length) + 8);
    return data;
}

void THandshakeScanner::Erase(size_t n) {
    n = std::min(n, Text().size());
    Cut(n);
    // clean_ counts from the front of the text, so it moves along with it.
    clean_ = clean_ > n ? clean_ - n : 0;
}

void THandshakeScanner::Clear() {
    // The discarded text still counts as dropped, as it does in Cut.
    dropped_ += Text().size();
    buffer_.clear();
    start_ = 0;
    clean_ = 0;
}

void THandshakeScanner::Cut(size_t n) {
    start_ += n;
    dropped_ += n;
    // Erasing at the front moves the whole remainder, so it waits until the dead part is at least
    // NoiseKept long and half the buffer. Until then start_ alone advances.
    if (start_ >= NoiseKept && start_ * 2 >= buffer_.size()) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
}

// "0003abc1234" returns "abc" and leaves text empty. On failure text is unchanged.
std::string TakeEmsiPacketData(std::string& text) {
    const int32_t length = text.size() >= 4 ? HexToInt(std::string_view(text).substr(0, 4)) : -1;
    if (length < 0 || text.size() < static_cast<size_t>(length) + 8) return {};
    std::string data = text.substr(4, static_cast<size_t>(length));
    text.erase(0, static_cast<size_t>(length) + 8);
    return data;
}

bool SplitEmsiFields(std::string_view data, TStringColl& coll, char close) {
    coll.FreeAll();
    size_t i = 0;
    while (i < data.size()) {
        // Steps over the opening character of the field, whatever it is.
        ++i;
        std::string field;
        bool closed = false;
        while (i < data.size()) {
            const char c = data[i];
            if (c != close) {
                field += c;
                ++i;
            } else if (i + 1 < data.size() && data[i + 1] == close) {
                // A doubled close stands for itself: with '}' as close, "{a}{b}}c}" gives "a" and
                // "b}c".
                field += close;
                i += 2;
            } else {
                ++i;
                closed = true;
                break;
            }
        }
        // The fields completed before the unclosed one remain in coll.
        if (!closed) return false;
        coll.Add(field);
    }
    return true;
}

// Decodes into a separate string, so a refused text keeps its old content.
bool UnescapeEmsiString(std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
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
        // An escape needs two hex digits behind the backslash: "\7D" becomes "}", while "\0D"
        // becomes "?" as a control character.
        if (i + 2 >= text.size()) return false;
        const int32_t byte = HexToInt(std::string_view(text).substr(i + 1, 2));
        if (byte < 0) return false;
        out += byte < 32 ? '?' : static_cast<char>(byte);
        i += 2;
    }
    text = std::move(out);
    return true;
}
