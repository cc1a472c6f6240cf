/*
 * Reads the options of an external poll from the front of a text. The parsers taking a
 * std::string& cut their token off it, so calls must follow the order of the options. The Check
 * forms run the same parsers just for the error text, while PollSleepMSecs and PollTimeoutExitCode
 * work on a copy and treat a bad text as an internal error.
 */
#include "core/ftn/PollParams.h"

#include "core/base/LngTools.h"
#include "core/base/Notices.h"
#include "core/ftn/NumberChecks.h"
#include "core/text/GlobalFail.h"
#include "core/text/StrUtil.h"
#include "resources/LngIds.h"

namespace {

constexpr int32_t MSecsPerMinute = 60000;

bool ShowIfSet(const std::string& err, HWND owner) {
    if (err.empty()) return true;
    ShowError(err, owner);
    return false;
}

} // namespace

// False means either "not in the list" or "bad item", and only errText tells them apart. With
// "1,5-9" and 7, the 1 fails, then 5 <= 7 <= 9 gives true. Items after a match are not examined.
bool NumListHas(std::string& text, int64_t value, std::string* errText) {
    const std::string list = CutToken(text, ' ');
    // A lone "." still uses up its token, so an empty list can stand before further options.
    if (list.empty() || list == ".") return false;
    std::string_view token = list;
    while (!token.empty()) {
        const std::string_view item = CutToken(token, ',');
        const size_t dash = item.find('-');
        if (dash == std::string::npos) {
            const std::optional<uint32_t> number = ParseCardinal(item, errText);
            if (!number) return false;
            if (*number == value) return true;
            continue;
        }
        const std::optional<uint32_t> lo = ParseCardinal(std::string_view(item).substr(0, dash), errText);
        if (!lo) return false;
        const std::optional<uint32_t> hi = ParseCardinal(std::string_view(item).substr(dash + 1), errText);
        if (!hi) return false;
        if (*hi < *lo) {
            if (errText) *errText = FormatLng(LngRangeOrdering, *lo, *hi);
            return false;
        }
        if (*lo <= value && value <= *hi) return true;
    }
    return false;
}

bool CheckNumList(std::string& text, HWND owner) {
    std::string err;
    // No unsigned number equals -1 and no range holds it, so the search never stops at a match and
    // every item gets checked up to the first bad one.
    NumListHas(text, -1, &err);
    return ShowIfSet(err, owner);
}

// "0" gives 0 milliseconds, which differs from the -1 of a missing token; nullopt means a bad one.
std::optional<int32_t> ParsePollSleep(std::string& text, std::string* errText) {
    const std::string token = CutToken(text, ' ');
    if (token.empty()) return PollSleepNoLimit;
    const std::optional<uint32_t> minutes = ParseInRange(token, 0, MaxPollSleepMinutes, errText);
    if (!minutes) return std::nullopt;
    // The largest input gives 35791 * 60000 = 2147460000, just under the limit of 2147483647; one
    // minute more would pass it.
    return static_cast<int32_t>(int64_t{*minutes} * MSecsPerMinute);
}

int32_t PollSleepMSecs(std::string_view text) {
    // The parser shortens its argument, so it gets a copy.
    std::string copy(text);
    const std::optional<int32_t> msecs = ParsePollSleep(copy, nullptr);
    if (!msecs) GlobalFail("PollSleepMSecs(\"%s\")", text);
    // Relies on GlobalFail not returning, as msecs would be empty here.
    return *msecs;
}

bool CheckPollSleep(std::string& text, HWND owner) {
    std::string err;
    ParsePollSleep(text, &err);
    return ShowIfSet(err, owner);
}

std::optional<uint32_t> ParsePollExitCode(std::string& text, std::string* errText) {
    const std::string token = CutToken(text, ' ');
    if (token.empty()) return DefaultPollTimeoutExitCode;
    return ParseCardinal(token, errText);
}

uint32_t PollTimeoutExitCode(std::string_view text) {
    std::string copy(text);
    const std::optional<uint32_t> code = ParsePollExitCode(copy, nullptr);
    if (!code) GlobalFail("PollTimeoutExitCode(\"%s\")", text);
    return *code;
}

bool CheckPollExitCode(std::string& text, HWND owner) {
    std::string err;
    // The result is ignored because a non-empty err is the sign of failure.
    ParsePollExitCode(text, &err);
    return ShowIfSet(err, owner);
}
