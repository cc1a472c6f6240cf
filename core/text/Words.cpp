/*
 * Splits text into words with one scanner, ForEachWord, which hands start and length to a
 * callback; ExtractWord stops it at the wanted word and WordCount lets it run to the end.
 */
#include "core/text/Words.h"

namespace {

bool IsDelim(const TCharSet& delims, char c) {
    return delims.test(static_cast<unsigned char>(c));
}

// Calls visit(start, length) for each word until it returns false.
template <typename Visit> void ForEachWord(std::string_view s, const TCharSet& delims, Visit visit) {
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsDelim(delims, s[i])) ++i;
        // Trailing delimiters end the scan here without an empty word: "a,,b," split at commas
        // yields (0, 1) and (3, 1).
        if (i >= s.size()) return;
        size_t start = i;
        while (i < s.size() && !IsDelim(delims, s[i])) ++i;
        if (!visit(start, i - start)) return;
    }
}

} // namespace

std::string ExtractWord(size_t n, std::string_view s, const TCharSet& delims) {
    std::string word;
    size_t index = 0;
    ForEachWord(s, delims, [&](size_t start, size_t length) {
        // Counting starts at 1, so n = 0 matches nothing and gives an empty result.
        if (++index != n) return true;
        word.assign(s.substr(start, length));
        return false;
    });
    return word;
}

size_t WordCount(std::string_view s, const TCharSet& delims) {
    size_t count = 0;
    ForEachWord(s, delims, [&](size_t, size_t) { return ++count, true; });
    return count;
}
