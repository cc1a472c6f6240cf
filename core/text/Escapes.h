#pragma once
// Hexadecimal escapes: an escape character followed by two hexadecimal digits stands for one byte.

#include <string>
#include <string_view>

// Every esc with two hexadecimal digits (either case) becomes that byte; on a bad or cut-off
// sequence false and s unchanged.
bool UnescapeHex(std::string& s, char esc);
bool UnescapePercent(std::string& s);
// "\HH" and also "\xHH".
bool UnescapeBackslash(std::string& s);

// Every character below the blank, esc itself and every character of specials becomes esc and
// two upper-case hexadecimal digits.
std::string EscapeHex(std::string_view s, std::string_view specials, char esc);
std::string EscapePercent(std::string_view s, std::string_view specials);
// Specials: the blank.
std::string EscapeBackslash(std::string_view s);

// Every character below the blank and DEL becomes "\x" and two upper-case hexadecimal digits;
// nothing else changes: outside text made safe for one log line.
std::string EscapeControlChars(std::string_view s);
