// Regular expressions from outside (scanner settings, raw mask sections) over any subject: no
// pattern crashes or runs past the match limits, a pattern that does not compile raises only
// ERegExpError, and the reported groups lie inside the subject.
//
// Input: compile options, execution options, a start position, then the pattern and the
// subject separated by the first zero byte.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/Pcre.h"
#include "core/text/RegExpCache.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t options = data[0];
    const uint8_t execOptions = data[1] & 3;
    const int start = data[2] % 32;
    std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);
    size_t zero = rest.find('\0');
    std::string_view pattern = rest.substr(0, zero);
    std::string_view subject = zero == std::string_view::npos ? std::string_view() : rest.substr(zero + 1);

    TPcre re(pattern, options);
    re.ExecOptions = execOptions;
    int rc = 0;
    try {
        rc = re.ExecFrom(subject, start);
    } catch (const ERegExpError&) {
        FuzzCheck(!re.Compiled() && re.ErrorPos() > 0, "only a pattern that did not compile raises");
        return 0;
    }
    FuzzCheck(re.Compiled(), "a compiled pattern runs");
    for (int n = -1; n <= re.GroupCount(); ++n) {
        const std::string text = re.MatchStr(n);
        if (rc <= 0 || n < 0 || n >= rc) {
            FuzzCheck(text.empty() && re.MatchLen(n) == 0, "no group outside the match");
            continue;
        }
        if (re.MatchEnd(n) == 0) continue; // a group that took no part
        FuzzCheck(re.MatchStart(n) >= 1 && re.MatchEnd(n) <= static_cast<int>(subject.size()) + 1 &&
                      re.MatchLen(n) == static_cast<int>(text.size()) &&
                      subject.substr(static_cast<size_t>(re.MatchStart(n) - 1), text.size()) == text,
                  "a group lies inside the subject");
    }

    TLockedRegExp cached = AcquireRegExp(pattern);
    if (cached->Compiled()) (void)cached->Exec(subject);
    FuzzCheck(RegExpCacheSize() <= RegExpCacheLimit + 1, "the cache stays bounded");
    return 0;
}
