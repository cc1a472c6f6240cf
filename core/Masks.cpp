#include "core/Masks.h"

#include "core/NumUtil.h"
#include "core/RegExpCache.h"

namespace {

bool IsAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int HexValue(char c) {
    return c <= '9' ? c - '0' : c - 'A' + 10;
}

} // namespace

std::string EncodeTildeSections(std::string_view mask) {
    if (mask.find('~') == std::string_view::npos) return std::string(mask);
    std::string out;
    for (size_t i = 0; i < mask.size();) {
        if (mask[i] != '~' || i + 1 >= mask.size()) {
            out += mask[i++];
            continue;
        }
        if (mask[i + 1] == '~') {
            out += TildeLiteralMark;
            i += 2;
            continue;
        }
        size_t close = mask.find(mask[i + 1], i + 2);
        if (close == std::string_view::npos) {
            out += mask[i++];
            continue;
        }
        out += TildeSectionMark;
        for (size_t k = i + 2; k < close; ++k) out += HexStr2(static_cast<unsigned char>(mask[k]));
        out += TildeSectionMark;
        i = close + 1;
    }
    return out;
}

std::string WildcardPattern(std::string_view mask, bool percentRule) {
    bool encoded = mask.find('~') != std::string_view::npos;
    std::string source = EncodeTildeSections(mask);
    std::string pattern;
    for (size_t i = 0; i < source.size(); ++i) {
        char c = source[i];
        if (encoded && c == TildeSectionMark) {
            for (++i; i + 1 < source.size() && source[i] != TildeSectionMark; i += 2)
                pattern += static_cast<char>(HexValue(source[i]) * 16 + HexValue(source[i + 1]));
        } else if (encoded && c == TildeLiteralMark) {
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
    }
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
