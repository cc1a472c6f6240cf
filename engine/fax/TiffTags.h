#pragma once
// The entries of a TIFF directory, each written as its 12 bytes (tag, type, count, value or
// offset) with a value too long for the entry put into the file first.

#include <cstdint>
#include <string>

#include "core/io/Streams.h"

enum class TTiffType : uint16_t { Ascii = 2, Short = 3, Long = 4, Rational = 5 };

class TTiffTagAbstract {
public:
    explicit TTiffTagAbstract(uint16_t tag) : Tag(tag) {}
    virtual ~TTiffTagAbstract() = default;

    // Appends the entry to dir. A value that does not fit goes to the end of file first, on a
    // word boundary, and the entry holds its offset. False on a short write.
    [[nodiscard]] virtual bool WriteEntry(TxStream& file, TxStream& dir) const = 0;

    uint16_t Tag;
};

// Text with its NUL: in the entry itself when that is at most 4 bytes.
class TTiffTagString : public TTiffTagAbstract {
public:
    TTiffTagString(uint16_t tag, std::string text) : TTiffTagAbstract(tag), Text(std::move(text)) {}
    [[nodiscard]] bool WriteEntry(TxStream& file, TxStream& dir) const override;
    std::string Text;
};

// A SHORT or a LONG of count 1, in the entry.
class TTiffTagInt : public TTiffTagAbstract {
public:
    TTiffTagInt(uint16_t tag, TTiffType type, uint32_t value)
        : TTiffTagAbstract(tag), Type(type), Value(value) {}
    [[nodiscard]] bool WriteEntry(TxStream& file, TxStream& dir) const override;
    TTiffType Type;
    uint32_t Value;
};

// Two LONGs in the file, the entry pointing to them.
class TTiffTagRational : public TTiffTagAbstract {
public:
    TTiffTagRational(uint16_t tag, uint32_t numerator, uint32_t denominator)
        : TTiffTagAbstract(tag), Numerator(numerator), Denominator(denominator) {}
    [[nodiscard]] bool WriteEntry(TxStream& file, TxStream& dir) const override;
    uint32_t Numerator;
    uint32_t Denominator;
};

// Pads the file with a zero byte when its end is odd, so that what comes next starts on a word
// boundary; the end's offset, -1 on failure.
int64_t PadToWord(TxStream& file);
// Little-endian numbers.
[[nodiscard]] bool WriteLe16(TxStream& stream, uint16_t value);
[[nodiscard]] bool WriteLe32(TxStream& stream, uint32_t value);
