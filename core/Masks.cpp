#include "core/Masks.h"

#include "core/NumUtil.h"
#include "core/RegExpCache.h"

namespace {

bool IsAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Walks the mask as EncodeTildeSections reads it: onChar (c, escapedTilde) for every character
// outside the raw sections ("~~" gives one '~' with escapedTilde set), onSection (text) for the
// text of every raw section.
template <typename OnChar, typename OnSection>
void ForEachTildePiece(std::string_view mask, OnChar onChar, OnSection onSection) {
    for (size_t i = 0; i < mask.size();) {
        if (mask[i] != '~' || i + 1 >= mask.size()) {
            onChar(mask[i++], false);
            continue;
        }
        if (mask[i + 1] == '~') {
            onChar('~', true);
            i += 2;
            continue;
        }
        size_t close = mask.find(mask[i + 1], i + 2);
        if (close == std::string_view::npos) {
            onChar(mask[i++], false);
            continue;
        }
        onSection(mask.substr(i + 2, close - i - 2));
        i = close + 1;
    }
}

} // namespace

std::string EncodeTildeSections(std::string_view mask) {
    std::string out;
    ForEachTildePiece(
        mask, [&](char c, bool escapedTilde) { out += escapedTilde ? TildeLiteralMark : c; },
        [&](std::string_view section) {
            out += TildeSectionMark;
            for (char c : section) out += HexStr2(static_cast<unsigned char>(c));
            out += TildeSectionMark;
        });
    return out;
}

// Built from the mask itself rather than from its encoding, so that a mask byte equal to a
// section mark stays a character of the name.
std::string WildcardPattern(std::string_view mask, bool percentRule) {
    std::string pattern;
    ForEachTildePiece(
        mask,
        [&](char c, bool escapedTilde) {
            if (escapedTilde) {
                pattern += '~';
            } else if (c == '*') {
                pattern += ".*";
            } else if (c == '?') {
                pattern += '.';
            } else if (c == '%') {
                pattern += percentRule ? "\\d" : "%";
            } else if (IsAsciiAlnum(c)) {
                pattern += c;
            } else {
                pattern += "\\x" + HexStr2(static_cast<unsigned char>(c));
            }
        },
        [&](std::string_view section) { pattern += section; });
    return pattern;
}

bool MatchWildcardEx(std::string_view s, std::string_view mask, bool percentRule) {
    TLockedRegExp re = AcquireRegExp("(?i)^" + WildcardPattern(mask, percentRule) + "$");
    if (!re->Compiled()) return false;
    return re->Exec(s) > 0 && re->MatchLen(0) > 0;
}

bool MatchWildcard(std::string_view s, std::string_view mask) {
    return MatchWildcardEx(s, mask, false);
}
