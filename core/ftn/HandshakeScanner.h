#pragma once
// The handshake sequences in received text: the EMSI sequences ("**EMSI_" and a three-letter
// name, with a length and data for some) and the two link-layer preambles. THandshakeScanner is
// the buffer of a line's received text: the caller appends what it reads and scans after each
// read; the scanner cuts what it consumed off the front, leaves an incomplete sequence in place
// for the next call and looks at each byte about once.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/coll/StringColl.h"

enum class TEmsiSeqKind : uint8_t {
    INQ = 0,
    REQ = 1,
    CLI = 2,
    HBT = 3,
    DAT = 4,
    ACK = 5,
    NAK = 6,
    IRQ = 7,
    IIR = 8,
    ICI = 9,
    ISI = 10,
    ISM = 11,
    CHT = 12,
    TCH = 13,
    TZP = 14, // "-TZP16B2-"
    PZT = 15, // "-PZT8AF6-"
    None = 16,
    BadDat = 17,
};

struct TEmsiSeqRow {
    std::string_view Name;
    bool HasData;
    bool IsSequence;
};

// Indexed by TEmsiSeqKind; the rows from TZP on only reserve their numbers.
extern const TEmsiSeqRow EmsiSeqTable[18];

constexpr std::string_view EmsiSeqPrefix = "**EMSI_";
constexpr std::string_view CallerPreamble = "-TZP16B2-";
constexpr std::string_view AnswererPreamble = "-PZT8AF6-";

// The received text of the handshake stage with the scan state over it. Scan gives what a scan
// of the whole text from its start would give, but looks only at the bytes it has not seen,
// behind the longest partial sequence; while no sequence is pending, the text keeps only its
// last NoiseKept bytes, so that a peer sending junk costs neither time nor memory.
class THandshakeScanner {
public:
    static constexpr size_t NoiseKept = 4096;

    void Append(std::string_view received);
    TEmsiSeqKind Scan();
    // TakeEmsiPacketData over the text.
    std::string TakePacketData();

    std::string_view Text() const { return std::string_view(buffer_).substr(start_); }
    // Characters cut off the front since the scanner was made: Dropped() + an index into Text()
    // is a position in everything received, which no later cut moves.
    uint64_t Dropped() const { return dropped_; }
    // Removes the first n characters (the stage's own checks delete up to what they found).
    void Erase(size_t n);
    void Clear();

private:
    void Cut(size_t n);

    std::string buffer_;
    // The text begins here; what lies before is cut and waits to be dropped in one move.
    size_t start_ = 0;
    // No sequence begins in the text before this position.
    size_t clean_ = 0;
    uint64_t dropped_ = 0;
};

// After a kind with data: the data behind the four hex digits of its length. Length, data and
// the four CRC characters are cut off text; a bad length leaves text as it is and gives "".
std::string TakeEmsiPacketData(std::string& text);

// Fields each opened by one character of any kind and closed by close (close twice stands for
// one close character). coll is emptied first; false when the data ends inside a field.
[[nodiscard]] bool SplitEmsiFields(std::string_view data, TStringColl& coll, char close);

// "\xx" (two hex digits) gives the byte, below 32 as "?"; "\\" one backslash. False, with text
// unchanged, for a control or 8-bit character written unescaped or a broken escape.
[[nodiscard]] bool UnescapeEmsiString(std::string& text);
