/*
 * Turns the host text of a TCP/IP node into a wire-order IPv4 address or a bare host name, and an
 * address back into dotted text. Both parsers split the text into head and port first and share
 * the port check. Address numbers are gathered in host order and swapped once at the end, which is
 * why the printing side starts at the lowest byte. The two yes/no tests run a parser with a null
 * port and look only at whether a result came out.
 */
#include "core/ftn/IpAddress.h"

#include <array>

#include "core/text/Format.h"
#include "core/text/NumUtil.h"
#include "core/text/StrUtil.h"

namespace {

constexpr uint32_t MaxPort = 65535;

// One number of an inet_addr address: hex after "0x", octal after a leading "0", else decimal.
std::optional<uint64_t> ReadAddressNumber(std::string_view s) {
    if (s.empty()) return std::nullopt;
    unsigned base = 10;
    if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
        // "0x" with nothing behind it counts as 0, while an empty number is refused above.
        if (s.empty()) return uint64_t{0};
    } else if (s[0] == '0') {
        base = 8;
    }
    uint64_t value = 0;
    for (char c : s) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        // Refuses digits outside the base: "08" is octal and fails at the 8, and "1a" fails as
        // decimal.
        if (digit >= base) return std::nullopt;
        value = value * base + digit;
        // Tested after each digit, so value is below 2^32 before the next multiplication and the
        // 64-bit arithmetic cannot overflow.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return value;
}

// Host order: the first number in the highest byte.
std::optional<uint32_t> ReadInetAddr(std::string_view s) {
    std::array<uint64_t, 4> parts{};
    size_t count = 0;
    for (;;) {
        const size_t dot = s.find('.');
        // A fifth number is refused here before it could be written past the array. Empty numbers,
        // as in "1..2" or after a trailing dot, fail in ReadAddressNumber.
        if (count == parts.size()) return std::nullopt;
        const std::optional<uint64_t> value = ReadAddressNumber(s.substr(0, dot));
        if (!value) return std::nullopt;
        parts[count++] = *value;
        if (dot == std::string_view::npos) break;
        s.remove_prefix(dot + 1);
    }
    // The last number fills all the bytes that the ones before it leave.
    uint64_t address = 0;
    for (size_t i = 0; i + 1 < count; ++i) {
        if (parts[i] > 0xFF) return std::nullopt;
        address |= parts[i] << (24 - 8 * i);
    }
    // "10.1" has count 2, so the last number may use 24 bits and the result is 10.0.0.1. With a
    // single number lastBits is 32, a valid shift only because parts holds 64-bit values.
    const unsigned lastBits = 32 - 8 * static_cast<unsigned>(count - 1);
    if (parts[count - 1] >> lastBits != 0) return std::nullopt;
    return static_cast<uint32_t>(address | parts[count - 1]);
}

uint32_t ToWireOrder(uint32_t host) {
    return (host >> 24) | ((host >> 8) & 0xFF00) | ((host << 8) & 0xFF0000) | (host << 24);
}

struct THostText {
    std::string_view Head;
    bool HasPort = false;
    std::string_view Port;
};

THostText SplitAtSeparator(std::string_view text) {
    const char separator = text.find('_') != std::string_view::npos ? '_' : ':';
    const size_t at = text.find(separator);
    if (at == std::string_view::npos) return {text, false, {}};
    return {text.substr(0, at), true, text.substr(at + 1)};
}

std::optional<int32_t> ReadPort(std::string_view s) {
    const uint32_t port = DecToInt(s);
    if (port == InvalidDec || port > MaxPort) return std::nullopt;
    return static_cast<int32_t>(port);
}

} // namespace

std::optional<uint32_t> ParseIpPort(std::string_view text, int32_t* port) {
    const THostText split = SplitAtSeparator(text);
    std::string head(split.Head);
    for (char& c : head)
        if (c == '*') c = '.';
    const std::optional<uint32_t> address = ReadInetAddr(head);
    if (!address) return std::nullopt;
    if (split.HasPort) {
        const std::optional<int32_t> value = ReadPort(split.Port);
        if (!value) return std::nullopt;
        // Reached only when address and port are both valid; without a port in the text the
        // caller's value stays as it was.
        if (port) *port = *value;
    }
    return ToWireOrder(*address);
}

std::string ParseHostPort(std::string_view text, int32_t* port) {
    const THostText split = SplitAtSeparator(text);
    std::optional<int32_t> value;
    if (split.HasPort) {
        value = ReadPort(split.Port);
        if (!value) return {};
        // Written before the quotes are checked, so *port can change even though the result is
        // empty.
        if (port) *port = *value;
    }
    // The length test keeps a lone quote character from making size() - 2 wrap around. A pair of
    // quotes with nothing between them gives the same empty result as a failure.
    if (split.Head.size() < 2 || !IsQuoted(split.Head)) return {};
    return std::string(split.Head.substr(1, split.Head.size() - 2));
}

bool IsIpAddress(std::string_view text) {
    return ParseIpPort(text, nullptr).has_value();
}

bool IsHostName(std::string_view text) {
    return !ParseHostPort(text, nullptr).empty();
}

std::string IpToStr(uint32_t address) {
    return Format("%d.%d.%d.%d", address & 0xFF, (address >> 8) & 0xFF, (address >> 16) & 0xFF,
                  address >> 24);
}
