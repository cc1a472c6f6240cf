/*
 * Reads decimal texts as unsigned 32-bit numbers, optionally within a range, and on failure writes
 * a message if the caller passed a place for it.
 */
#include "core/ftn/NumberChecks.h"

#include "core/base/LngTools.h"
#include "core/text/NumUtil.h"
#include "resources/LngIds.h"

std::optional<uint32_t> ParseCardinal(std::string_view text, std::string* errText) {
    // InvalidDec marks failure, so that one value can never be returned as a number.
    const uint32_t value = DecToInt(text);
    if (value != InvalidDec) return value;
    if (errText) *errText = FormatLng(LngNotNumeric, text);
    return std::nullopt;
}

std::optional<uint32_t> ParseInRange(std::string_view text, uint32_t low, uint32_t high,
                                     std::string* errText) {
    const std::optional<uint32_t> value = ParseCardinal(text, errText);
    // ParseCardinal has already written its message, which stays in place.
    if (!value) return std::nullopt;
    if (*value >= low && *value <= high) return value;
    if (errText) *errText = FormatLng(LngNotInRange, *value, low, high);
    return std::nullopt;
}
