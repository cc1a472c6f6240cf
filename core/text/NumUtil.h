#pragma once
// Number texts and parsers of the base library.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

std::string HexStr2(uint32_t v);
std::string HexStr3(uint32_t v);
std::string HexStr4(uint32_t v);
std::string HexStr8(uint32_t v);
std::string HexStr(uint32_t v);
// Digits of "0123456789ABCDEFGHIJKLMNOPQRSTUV", 5 bits each, of the low 10 or 15 bits.
std::string Base32Str2(uint32_t v);
std::string Base32Str3(uint32_t v);
std::string OctalStr12(uint32_t v);

// Octal digits after StripLeadingZeros; 0 for a character outside "0".."7" or a value that does
// not fit in 32 bits (11 digits fit up to 37777777777).
uint32_t OctalToInt(std::string_view s);

std::string DwordToStr(uint32_t v);
// Left-padded with "0" to w, then cut to its first w characters.
std::string DwordToStrPad(uint32_t v, size_t w);

// Decimal with a comma before every group of three digits: 1,234,567; -1,234.
std::string IntToStrSep(int64_t i);
// "999b", "1.5K", "2.5M", "1.2G".
std::string SizeToStr(int64_t n);

constexpr uint32_t InvalidDec = 0xFFFFFFFF;
// Unsigned 32-bit decimal; InvalidDec for an invalid text or a value that does not fit.
uint32_t DecToInt(std::string_view s);
// -1 for an empty or bad text or more than 8 significant digits.
int32_t HexToInt(std::string_view s);
// Unsigned 64-bit digits of the base (hex digits of either case), no sign or blank; nothing for
// an empty or bad text or one that does not fit.
std::optional<uint64_t> UInt64FromText(std::string_view s, int base);
// 1 to 8 characters of "0".."9", "A".."V" (either case); -1 otherwise.
int32_t Base32ToInt(std::string_view s);

constexpr int32_t MaxSigned(int32_t a, int32_t b) {
    return a > b ? a : b;
}
constexpr int32_t MinSigned(int32_t a, int32_t b) {
    return a < b ? a : b;
}
constexpr uint32_t MaxUnsigned(uint32_t a, uint32_t b) {
    return a > b ? a : b;
}
constexpr uint32_t MinUnsigned(uint32_t a, uint32_t b) {
    return a < b ? a : b;
}

// Significant bits; 0 for 0.
int BitLength(uint32_t v);
// Shifts both right by one count until both fit in bits bits.
void ScaleToBits(uint32_t& a, uint32_t& b, int bits);
// Swaps, the first by one atomic exchange.
void LockedExchange(int32_t& a, int32_t& b);
void ZeroMem(void* buf, size_t n);
