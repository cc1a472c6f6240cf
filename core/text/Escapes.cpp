/*
 * Converts between raw bytes and hexadecimal escapes. The public functions for percent and
 * backslash only choose the escape character and the specials for one shared decoder and one
 * shared encoder; EscapeControlChars has a loop of its own.
 */
#include "core/text/Escapes.h"

#include <algorithm>

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool Unescape(std::string& s, char esc, bool allowX) {
    // The result is built aside and swapped in at the end, which keeps s unchanged on every
    // failing return.
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != esc) {
            out += s[i];
            continue;
        }
        size_t digits = i + 1;
        if (allowX && digits < s.size() && (s[digits] == 'x' || s[digits] == 'X')) ++digits;
        if (digits + 2 > s.size()) return false;
        int high = HexDigit(s[digits]), low = HexDigit(s[digits + 1]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        // Leaves i on the second digit, and the loop steps past it: in "%41b" i goes from 0 to 2,
        // then on to the b.
        i = digits + 1;
    }
    s.swap(out);
    return true;
}

} // namespace

bool UnescapeHex(std::string& s, char esc) {
    return Unescape(s, esc, false);
}
bool UnescapePercent(std::string& s) {
    return Unescape(s, '%', false);
}
bool UnescapeBackslash(std::string& s) {
    return Unescape(s, '\\', true);
}

std::string EscapeHex(std::string_view s, std::string_view specials, char esc) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    // A plain loop over the few specials: a library search per character costs a call each.
    const auto special = [specials](char c) {
        return std::any_of(specials.begin(), specials.end(), [c](char sp) { return sp == c; });
    };
    for (char c : s) {
        // Where char is signed, bytes from 0x80 up would be negative, pass for control characters
        // and index digits out of range.
        auto u = static_cast<unsigned char>(c);
        if (u < ' ' || c == esc || special(c)) {
            out += esc;
            out += digits[u >> 4];
            out += digits[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string EscapePercent(std::string_view s, std::string_view specials) {
    return EscapeHex(s, specials, '%');
}
std::string EscapeBackslash(std::string_view s) {
    return EscapeHex(s, " ", '\\');
}

// A backslash in s stays single, so the result cannot be turned back unambiguously.
std::string EscapeControlChars(std::string_view s) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        if (u < ' ' || u == 0x7F) {
            out += "\\x";
            out += digits[u >> 4];
            out += digits[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}
