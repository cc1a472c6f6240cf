/*
 * Pads, trims, cuts, compares and replaces text held as single bytes. The functions keep no state
 * between calls: they read their arguments and return a new value, or edit the string or view
 * passed by reference. Case-blind comparison goes through UpperCase and UpperChar and so covers
 * ASCII letters only, while RemoveChars first turns its set into a table with StrToCharSet.
 */
#include "core/text/StrUtil.h"

#include <algorithm>
#include <cstring>

#include "core/text/GlobalFail.h"

namespace {

bool IsBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

std::string AddLeftSpaces(std::string_view s, int w) {
    std::string out;
    if (w > 0 && s.size() < size_t(w)) out.assign(size_t(w) - s.size(), ' ');
    out += s;
    return out;
}

// The sign is tested before the conversions, because a negative w turned into size_t would be a
// huge length. With w = 5, "abc" gains two blanks and "abcdefg" becomes "abcde".
std::string AddRightSpaces(std::string_view s, int w) {
    if (w < 0) GlobalFail("AddRightSpaces(%s,%d", s, w);
    std::string out(s.substr(0, size_t(w)));
    out.resize(size_t(w), ' ');
    return out;
}

std::string TrimLeadingBlanks(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsBlankOrTab(s[i])) ++i;
    return std::string(s.substr(i));
}

std::string TrimTrailingBlanks(std::string_view s) {
    size_t n = s.size();
    while (n > 0 && IsBlankOrTab(s[n - 1])) --n;
    return std::string(s.substr(0, n));
}

std::string TrimBlanks(std::string_view s) {
    return TrimLeadingBlanks(TrimTrailingBlanks(s));
}

// The tail is cut first, so n already bounds the scan from the left. " 0012 " becomes "12", and
// "000" stops at its last "0".
std::string StripLeadingZeros(std::string_view s) {
    size_t n = s.size();
    while (n > 1 && static_cast<unsigned char>(s[n - 1]) < '!') --n;
    size_t i = 0;
    while (i + 1 < n && (static_cast<unsigned char>(s[i]) < '!' || s[i] == '0')) ++i;
    return std::string(s.substr(i, n - i));
}

void DelFirstChar(std::string& s) {
    if (!s.empty()) s.erase(0, 1);
}

void DelLastChar(std::string& s) {
    if (!s.empty()) s.pop_back();
}

void AppendChar(std::string& s, char c) {
    s += c;
}

std::string CopyFromIndex(std::string_view s, size_t i) {
    if (i < 1) i = 1;
    return i > s.size() ? std::string() : std::string(s.substr(i - 1));
}

std::string RightStr(std::string_view s, size_t n) {
    return std::string(n >= s.size() ? s : s.substr(s.size() - n));
}

std::string_view CutToken(std::string_view& s, char delim) {
    if (delim == ' ') {
        while (!s.empty() && IsBlankOrTab(s.front())) s.remove_prefix(1);
        while (!s.empty() && IsBlankOrTab(s.back())) s.remove_suffix(1);
    }
    const size_t at = s.find(delim);
    const std::string_view token = s.substr(0, at);
    // Without a delimiter s ends up empty, just as after a trailing one, so "a" and "a," leave the
    // caller in the same state.
    s = at == std::string_view::npos ? std::string_view() : s.substr(at + 1);
    return token;
}

std::string CutToken(std::string& s, char delim) {
    std::string_view rest(s);
    // The token is copied while s still holds the text that both views point into; the assignment
    // below would invalidate them.
    std::string token(CutToken(rest, delim));
    s = std::string(rest);
    return token;
}

bool ReplaceFrom(std::string& s, std::string_view find, std::string_view repl, size_t start, bool caseless) {
    // An empty find would match at every position, the end included, and the loop might not
    // finish.
    if (find.empty()) return false;
    bool replaced = false;
    std::string upper = caseless ? UpperCase(s) : std::string();
    size_t at = start < 1 ? 0 : start - 1;
    while (at <= s.size()) {
        at = caseless ? upper.find(find, at) : s.find(find, at);
        if (at == std::string::npos) break;
        s.replace(at, find.size(), repl);
        // upper gets the same edits as s, so a position found in one stays valid in the other even
        // when repl and find differ in length.
        if (caseless) upper.replace(at, find.size(), repl);
        // Stepping past the inserted text lets "a" to "aa" turn "aaa" into "aaaaaa" and stop.
        at += repl.size();
        replaced = true;
    }
    return replaced;
}

bool ReplaceAll(std::string& s, std::string_view find, std::string_view repl) {
    return ReplaceFrom(s, find, repl, 1, false);
}

bool ReplaceAllCI(std::string& s, std::string_view find, std::string_view repl) {
    return ReplaceFrom(s, find, repl, 1, true);
}

TCharSet StrToCharSet(std::string_view s) {
    TCharSet set;
    // char may be signed, and a byte from 128 up would then become an index far outside the 256
    // bits.
    for (char c : s) set.set(static_cast<unsigned char>(c));
    return set;
}

std::string RemoveChars(std::string_view s, std::string_view set) {
    TCharSet remove = StrToCharSet(set);
    std::string out;
    for (char c : s)
        if (!remove.test(static_cast<unsigned char>(c))) out += c;
    return out;
}

bool IsAllDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsQuoted(std::string_view s) {
    return s.size() >= 2 && s.front() == '"' && s.back() == '"';
}

bool HasWildcards(std::string_view mask) {
    return mask.find_first_of("*?~") != std::string_view::npos;
}

bool StrEndsWith(std::string_view suffix, std::string_view s) {
    return s.ends_with(suffix);
}

bool HasUpperPrefix(std::string_view prefix, std::string_view s) {
    return s.size() >= prefix.size() && UpperCase(s.substr(0, prefix.size())) == prefix;
}

bool BufHasPrefix(const void* prefix, size_t plen, const void* buf, size_t blen) {
    return plen > 0 && blen >= plen && std::memcmp(prefix, buf, plen) == 0;
}

bool MemEqual(const void* a, const void* b, size_t n) {
    return n > 0 && std::memcmp(a, b, n) == 0;
}

size_t PCharLength(const char* buf) {
    return buf ? std::strlen(buf) : 0;
}

std::string BufToStrTerm(const char* buf, size_t max, char term) {
    max = std::min<size_t>(max, 255);
    // The limit is tested before the byte is read, so a buffer with no term is never read past
    // max.
    size_t n = 0;
    while (n < max && buf[n] != term) ++n;
    return std::string(buf, n);
}

std::string BufToStr(const char* buf, size_t max) {
    return BufToStrTerm(buf, max, '\0');
}

char UpperChar(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = UpperChar(c);
    return out;
}

// An odd length puts the extra character after the dash: "abcde" gives "ab-cde".
std::string InsertMiddleDash(std::string_view s) {
    std::string out(s.substr(0, s.size() / 2));
    out += '-';
    out += s.substr(s.size() / 2);
    return out;
}
