#include "core/text/Masks.h"

#include <iterator>
#include <optional>
#include <span>
#include <vector>

#include "core/text/NumUtil.h"
#include "core/text/RegExpCache.h"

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

enum class TWildKind : uint8_t { Literal, AnyRun, AnyOne, Digit };

struct TWildToken {
    TWildKind Kind;
    char Ch;
};

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

TWildToken TokenOf(char c, bool percentRule) {
    if (c == '*') return {TWildKind::AnyRun, c};
    if (c == '?') return {TWildKind::AnyOne, c};
    if (c == '%' && percentRule) return {TWildKind::Digit, c};
    return {TWildKind::Literal, UpperAscii(c)};
}

// The mask as the pattern of WildcardPattern stands for it, when it holds no raw section.
std::optional<std::vector<TWildToken>> PlainWildcard(std::string_view mask, bool percentRule) {
    std::vector<TWildToken> tokens;
    bool raw = false;
    ForEachTildePiece(
        mask,
        [&](char c, bool escapedTilde) {
            tokens.push_back(escapedTilde ? TWildToken{TWildKind::Literal, '~'} : TokenOf(c, percentRule));
        },
        [&](std::string_view) { raw = true; });
    if (raw) return std::nullopt;
    return tokens;
}

bool TokenMatches(const TWildToken& t, char c) {
    switch (t.Kind) {
    case TWildKind::AnyOne:
        return true;
    case TWildKind::Digit:
        return c >= '0' && c <= '9';
    case TWildKind::Literal:
        return UpperAscii(c) == t.Ch;
    case TWildKind::AnyRun:
        break;
    }
    return false;
}

// The whole of s against the tokens; a run goes back only to the last "*", which is enough when
// "*" takes any character.
bool MatchTokens(std::string_view s, std::span<const TWildToken> tokens) {
    size_t i = 0, j = 0;
    std::optional<size_t> star;
    size_t starAt = 0;
    while (i < s.size()) {
        if (j < tokens.size() && tokens[j].Kind == TWildKind::AnyRun) {
            star = j++;
            starAt = i;
        } else if (j < tokens.size() && TokenMatches(tokens[j], s[i])) {
            ++i;
            ++j;
        } else if (star) {
            j = *star + 1;
            i = ++starAt;
        } else {
            return false;
        }
    }
    while (j < tokens.size() && tokens[j].Kind == TWildKind::AnyRun) ++j;
    return j == tokens.size();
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
    // A plain mask is matched here, without a pattern to compile or cache; a name with a line end,
    // where "." and "$" of the expression mean more, and a raw section go to the expression.
    if (s.find_first_of("\r\n") == std::string_view::npos) {
        if (mask.find('~') == std::string_view::npos) {
            // Without a tilde every character is a token of its own.
            TWildToken tokens[64];
            if (mask.size() <= std::size(tokens)) {
                for (size_t i = 0; i < mask.size(); ++i) tokens[i] = TokenOf(mask[i], percentRule);
                return !s.empty() && MatchTokens(s, std::span<const TWildToken>(tokens, mask.size()));
            }
        }
        if (std::optional<std::vector<TWildToken>> tokens = PlainWildcard(mask, percentRule))
            return !s.empty() && MatchTokens(s, *tokens);
    }
    TLockedRegExp re = AcquireRegExp("(?i)^" + WildcardPattern(mask, percentRule) + "$");
    if (!re->Compiled()) return false;
    return re->Exec(s) > 0 && re->MatchLen(0) > 0;
}

bool MatchWildcard(std::string_view s, std::string_view mask) {
    return MatchWildcardEx(s, mask, false);
}
