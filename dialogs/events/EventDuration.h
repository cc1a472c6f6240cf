#pragma once
// An event's duration in minutes as the dialogs show it: days, hours and minutes.

#include <cstdint>
#include <string>

struct TDurationParts {
    std::string Days;
    std::string Hours;
    std::string Mins;
};

// Each part as decimal text; with blankZero a part that is 0 is empty.
TDurationParts SplitDuration(int32_t minutes, bool blankZero);
// "Permanent", or the parts that are not 0 joined without a separator ("0 mins" for none).
std::string FormatDuration(int32_t minutes, bool permanent);
