/*
 * Turns integers into fixed-width, padded or grouped text and parses number texts back. The
 * fixed-width writers cut the value to its low bits and share Digits; the hexadecimal and base 32
 * parsers share DigitValue. Bad input is reported through the return value, not by an exception,
 * so a caller has to test for it.
 */
#include "core/text/NumUtil.h"

#include <atomic>
#include <charconv>
#include <cstring>

#include "core/text/Format.h"
#include "core/text/StrUtil.h"

namespace {

constexpr char digits32[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";

// Fills from the right, one group of low bits a step, so unused places keep their '0' and higher
// bits are lost: 0x2F as two 4-bit digits sets 'F', then '2'.
std::string Digits(uint64_t v, int count, int bitsPerDigit) {
    std::string out(size_t(count), '0');
    for (int i = count - 1; i >= 0; --i, v >>= bitsPerDigit)
        out[size_t(i)] = digits32[v & ((1u << bitsPerDigit) - 1)];
    return out;
}

// 99 lies above every base used here, so one upper-bound test rejects it. Letters give up to 35,
// so the caller must check its own base.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return 99;
}

} // namespace

std::string HexStr2(uint32_t v) {
    return Digits(v & 0xFF, 2, 4);
}
std::string HexStr3(uint32_t v) {
    return Digits(v & 0xFFF, 3, 4);
}
std::string HexStr4(uint32_t v) {
    return Digits(v & 0xFFFF, 4, 4);
}
std::string HexStr8(uint32_t v) {
    return Digits(v, 8, 4);
}
std::string HexStr(uint32_t v) {
    return Format("%X", v);
}
std::string Base32Str2(uint32_t v) {
    return Digits(v & 0x3FF, 2, 5);
}
std::string Base32Str3(uint32_t v) {
    return Digits(v & 0x7FFF, 3, 5);
}
std::string OctalStr12(uint32_t v) {
    return Digits(v, 12, 3);
}

uint32_t OctalToInt(std::string_view s) {
    std::string digits = StripLeadingZeros(s);
    // Eleven octal digits carry at most 33 bits, so the 64-bit sum cannot wrap before the range
    // test at the end.
    if (digits.size() > 11) return 0;
    uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '7') return 0;
        value = value * 8 + uint64_t(c - '0');
    }
    return value > 0xFFFFFFFFu ? 0 : uint32_t(value);
}

std::string DwordToStr(uint32_t v) {
    return std::to_string(v);
}

std::string DwordToStrPad(uint32_t v, size_t w) {
    std::string text = DwordToStr(v);
    if (text.size() < w) text.insert(0, w - text.size(), '0');
    return text.substr(0, w);
}

std::string IntToStrSep(int64_t i) {
    std::string digits = std::to_string(i);
    size_t first = digits[0] == '-' ? 1 : 0;
    std::string out = digits.substr(0, first);
    for (size_t at = first; at < digits.size(); ++at) {
        // A comma goes where the digits left are a multiple of three: "1234567" gets one before
        // the 2 and one before the 5. The first test keeps "123" from becoming ",123".
        if (at > first && (digits.size() - at) % 3 == 0) out += ',';
        out += digits[at];
    }
    return out;
}

std::string SizeToStr(int64_t n) {
    // Negative counts of any size end here too, so -5000 gives "-5,000b".
    if (n < 1000) return IntToStrSep(n) + "b";
    if (n < 1000000) return Format("%.1fK", double(n) / 1e3);
    if (n < 1000000000) return Format("%.1fM", double(n) / 1e6);
    return Format("%.1fG", double(n) / 1e9);
}

uint32_t DecToInt(std::string_view s) {
    if (s.empty() || !IsAllDigits(s)) return InvalidDec;
    if (s.size() == 10 && s[0] >= '3') return InvalidDec;
    uint64_t value = 0;
    for (char c : s) {
        value = value * 10 + uint64_t(c - '0');
        // Tested after each digit, so a long text is stopped before the 64-bit value could wrap.
        if (value > 0xFFFFFFFFu) return InvalidDec;
    }
    return uint32_t(value);
}

int32_t HexToInt(std::string_view s) {
    if (s.empty()) return -1;
    while (s.size() > 1 && s[0] == '0') s.remove_prefix(1);
    // Leading zeros are gone by now, so only significant digits count; eight of them fill the 32
    // bits exactly.
    if (s.size() > 8) return -1;
    uint32_t value = 0;
    for (char c : s) {
        int d = DigitValue(c);
        if (d > 15) return -1;
        value = value * 16 + uint32_t(d);
    }
    return static_cast<int32_t>(value);
}

std::optional<uint64_t> UInt64FromText(std::string_view s, int base) {
    uint64_t value = 0;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    // from_chars stops at the first foreign character without an error, so only the comparison of
    // end rejects "12x".
    if (s.empty() || error != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

int32_t Base32ToInt(std::string_view s) {
    if (s.empty() || s.size() > 8) return -1;
    uint32_t value = 0;
    for (char c : s) {
        int d = DigitValue(c);
        if (d > 31) return -1;
        value = (value << 5) | uint32_t(d);
    }
    return static_cast<int32_t>(value);
}

int BitLength(uint32_t v) {
    int n = 0;
    for (; v; v >>= 1) ++n;
    return n;
}

void ScaleToBits(uint32_t& a, uint32_t& b, int bits) {
    // The OR is as long as the longer value, so one shift serves both and roughly keeps their
    // ratio: 1000 and 300 at 8 bits need a shift of 2 and become 250 and 75.
    int shift = BitLength(a | b) - bits;
    if (shift > 0) {
        a >>= shift;
        b >>= shift;
    }
}

void LockedExchange(int32_t& a, int32_t& b) {
    // Only a is accessed atomically; b must belong to the calling thread.
    b = std::atomic_ref<int32_t>(a).exchange(b);
}

void ZeroMem(void* buf, size_t n) {
    if (n > 0) std::memset(buf, 0, n);
}
