#pragma once
// Wildcard masks, compiled into regular expressions: "*" any run, "?" one character, with the
// percent rule "%" one digit; between "~" and a delimiter character repeated after it stands raw
// regular-expression text; "~~" is one tilde. Case-insensitive, whole name.

#include <string>
#include <string_view>

constexpr char TildeSectionMark = '\x03';
constexpr char TildeLiteralMark = '\x04';

// "~~" becomes TildeLiteralMark; "~" d text d becomes TildeSectionMark, the text as two
// hexadecimal digits a character, TildeSectionMark. A "~" without its closing delimiter stays.
std::string EncodeTildeSections(std::string_view mask);

// True when the pattern compiled, matched, and the match is not empty.
bool MatchWildcardEx(std::string_view s, std::string_view mask, bool percentRule);
bool MatchWildcard(std::string_view s, std::string_view mask);

// The regular expression a mask stands for, without the anchors and the case rule.
std::string WildcardPattern(std::string_view mask, bool percentRule);
