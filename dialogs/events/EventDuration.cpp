/*
 * Splits a duration in minutes into days, hours and minutes, as separate texts or as one joined
 * text built from the same split.
 */
#include "dialogs/events/EventDuration.h"

#include "core/base/LngTools.h"
#include "resources/LngIds.h"

TDurationParts SplitDuration(int32_t minutes, bool blankZero) {
    auto text = [blankZero](int32_t value) {
        return blankZero && value == 0 ? std::string() : std::to_string(value);
    };
    // 1500 minutes give 1500 / 1440 = 1 day, 60 / 60 = 1 hour and 1500 % 60 = 0 minutes.
    return {text(minutes / 1440), text(minutes % 1440 / 60), text(minutes % 60)};
}

std::string FormatDuration(int32_t minutes, bool permanent) {
    if (permanent) return LngStr(LngDurationPermanent);
    const TDurationParts parts = SplitDuration(minutes, false);
    std::string text;
    if (parts.Days != "0") text += FormatLng(LngDurationDays, parts.Days);
    if (parts.Hours != "0") text += FormatLng(LngDurationHours, parts.Hours);
    if (parts.Mins != "0" || text.empty()) text += FormatLng(LngDurationMins, parts.Mins);
    return text;
}
