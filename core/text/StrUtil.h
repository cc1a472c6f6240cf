#pragma once
// String routines of the base library. Positions given to and taken from them are 1-based where
// the callers count that way (CopyFromIndex, ReplaceFrom).

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using TCharSet = std::bitset<256>;

// s right-aligned in w columns; a longer s is not cut.
std::string AddLeftSpaces(std::string_view s, int w);
// s cut or padded with blanks to exactly w characters; w < 0 is an internal error.
std::string AddRightSpaces(std::string_view s, int w);

// Blanks and tabs only.
std::string TrimBlanks(std::string_view s);
std::string TrimTrailingBlanks(std::string_view s);
std::string TrimLeadingBlanks(std::string_view s);
// Drops trailing characters below "!" and leading ones below "!" or equal to "0", always keeping
// the last character.
std::string StripLeadingZeros(std::string_view s);

void DelFirstChar(std::string& s);
void DelLastChar(std::string& s);
void AppendChar(std::string& s, char c);
std::string CopyFromIndex(std::string_view s, size_t i);
std::string RightStr(std::string_view s, size_t n);

// The text before the first delim, removed from s together with the delimiter (all of s when
// delim is absent). With a blank as delim, blanks and tabs at both ends of s are trimmed first.
std::string CutToken(std::string& s, char delim);
// The same over a view, which only moves: cutting a whole list this way is linear in its length.
std::string_view CutToken(std::string_view& s, char delim);

// Every occurrence from left to right, inserted text not searched again; true when anything was
// replaced. The CI forms compare against the upper-cased s, so find must be upper case.
bool ReplaceAll(std::string& s, std::string_view find, std::string_view repl);
bool ReplaceAllCI(std::string& s, std::string_view find, std::string_view repl);
bool ReplaceFrom(std::string& s, std::string_view find, std::string_view repl, size_t start, bool caseless);

std::string RemoveChars(std::string_view s, std::string_view set);
TCharSet StrToCharSet(std::string_view s);

bool IsAllDigits(std::string_view s);
bool IsQuoted(std::string_view s);
bool HasWildcards(std::string_view mask);
bool StrEndsWith(std::string_view suffix, std::string_view s);
// prefix (given in upper case) against the upper-cased start of s.
bool HasUpperPrefix(std::string_view prefix, std::string_view s);
bool BufHasPrefix(const void* prefix, size_t plen, const void* buf, size_t blen);
bool MemEqual(const void* a, const void* b, size_t n);

size_t PCharLength(const char* buf);
// A string from a fixed buffer of at most max (255 or less) characters, ending before term.
std::string BufToStrTerm(const char* buf, size_t max, char term);
std::string BufToStr(const char* buf, size_t max);

// A copy for another thread; a std::string never shares its buffer, so this is a plain copy.
inline std::string CopyString(std::string_view s) {
    return std::string(s);
}

// ASCII upper case, byte by byte (FTN texts are not UTF-8).
std::string UpperCase(std::string_view s);
char UpperChar(char c);

// s with "-" after its first length div 2 characters.
std::string InsertMiddleDash(std::string_view s);
