/*
 * Rewrites peer text for the log in a single pass from front to back. EscapeRemoteText sorts each
 * position into plain ASCII, a byte to escape or the start of a longer sequence, and Utf8Length
 * decides whether that sequence may be copied whole.
 */
#include "protocols/RemoteText.h"

namespace {

// The length of the well-formed UTF-8 sequence at the front of text; 0 when there is none.
size_t Utf8Length(std::string_view text) {
    // Past the end it gives 0, which fails the range test in the loop, so a sequence cut short
    // counts as malformed.
    auto at = [text](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned b = at(0);
    size_t length = 0;
    // Limits for the second byte alone. Narrowed, they shut out overlong forms (E0 80), surrogates
    // (ED A0) and code points above U+10FFFF (F4 90).
    unsigned low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        const unsigned c = at(i);
        if (c < (i == 1 ? low : 0x80u) || c > (i == 1 ? high : 0xBFu)) return 0;
    }
    return length;
}

} // namespace

std::string EscapeRemoteText(std::string_view text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    auto escape = [&out](unsigned char b) {
        out += "\\x";
        out += Hex[b >> 4];
        out += Hex[b & 0xF];
    };
    for (size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F || b == '\\') {
            escape(b);
            ++i;
        } else if (b < 0x80) {
            out += text[i++];
        } else if (size_t length = Utf8Length(text.substr(i)); length == 0) {
            // Just one byte is consumed, so the next is judged afresh: E2 82 41 becomes
            // "\xE2\x82A".
            escape(b);
            ++i;
        } else if (b == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // A C1 control (U+0080 to U+009F) acts on a terminal as the controls below 0x20 do.
            escape(b);
            // The sequence was found well-formed with length 2, so this index lies inside text.
            escape(static_cast<unsigned char>(text[i + 1]));
            i += 2;
        } else {
            out += text.substr(i, length);
            i += length;
        }
    }
    return out;
}
