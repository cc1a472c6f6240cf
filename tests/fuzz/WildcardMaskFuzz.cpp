// Wildcard masks from outside (file requests, mask lists) over any name: no mask hangs or
// crashes, and a mask without raw sections matches exactly as a plain wildcard matcher says.
//
// Input: a flag byte (bit 0 the percent rule), then the mask and the name separated by the
// first zero byte.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/Masks.h"
#include "core/text/RegExpCache.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// "*" any run, "?" one character, "%" a digit under the percent rule; ASCII letters without
// regard to case. The regular expression's "." and "$" give a line end a meaning of its own,
// so names are compared here only when they hold none.
bool PlainMatch(std::string_view s, std::string_view mask, bool percentRule) {
    // at[j]: the first i characters of s match the first j of the mask.
    std::vector<bool> at(mask.size() + 1, false), next(mask.size() + 1);
    at[0] = true;
    for (size_t j = 0; j < mask.size() && mask[j] == '*'; ++j) at[j + 1] = true;
    for (char c : s) {
        std::fill(next.begin(), next.end(), false);
        for (size_t j = 0; j < mask.size(); ++j) {
            char m = mask[j];
            if (m == '*') {
                if (at[j + 1] || at[j]) next[j + 1] = true;
            } else if (at[j] && (m == '?' || (m == '%' && percentRule ? IsDigit(c) : Upper(m) == Upper(c)))) {
                next[j + 1] = true;
            }
        }
        for (size_t j = 0; j < mask.size(); ++j)
            if (next[j] && mask[j] == '*') next[j + 1] = true;
        at.swap(next);
    }
    return !s.empty() && at[mask.size()];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool percentRule = data[0] & 1;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t zero = rest.find('\0');
    std::string_view mask = rest.substr(0, zero);
    std::string_view name = zero == std::string_view::npos ? std::string_view() : rest.substr(zero + 1);

    const bool matched = MatchWildcardEx(name, mask, percentRule);
    // A mask that runs into the match limits (a long run of stars) matches nothing by design.
    TLockedRegExp re = AcquireRegExp("(?i)^" + WildcardPattern(mask, percentRule) + "$");
    const bool gaveUp = re->Compiled() && re->Exec(name) < -1;
    re.Unlock();
    if (!gaveUp && mask.find('~') == std::string_view::npos &&
        name.find_first_of("\r\n") == std::string_view::npos)
        FuzzCheck(matched == PlainMatch(name, mask, percentRule), "a plain mask matches as a wildcard");
    if (!name.empty() && name.find_first_of("\r\n") == std::string_view::npos) {
        std::string escaped;
        for (char c : name) escaped += c == '~' ? std::string("~~") : std::string(1, c);
        std::string literal;
        for (char c : escaped) literal += (c == '*' || c == '?') ? '?' : c;
        FuzzCheck(MatchWildcardEx(name, literal, false), "a name matches itself with its wildcards as '?'");
    }
    return 0;
}
