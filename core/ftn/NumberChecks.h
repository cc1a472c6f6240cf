#pragma once
// Decimal values of the configuration texts with their messages.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Unsigned 32-bit decimal; failure gives message 357 naming the text.
std::optional<uint32_t> ParseCardinal(std::string_view text, std::string* errText);
// ParseCardinal, then low <= value <= high; failure gives message 358 with the value and range.
std::optional<uint32_t> ParseInRange(std::string_view text, uint32_t low, uint32_t high,
                                     std::string* errText);
