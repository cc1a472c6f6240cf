#pragma once
// The line speed of a modem connect text ("CONNECT 33600/ARQ/V34").

#include <cstdint>
#include <string_view>

constexpr int32_t DefaultConnectSpeed = 300;

// The first run of decimal digits; 300 when there is none or it is no valid number.
int32_t ParseConnectSpeed(std::string_view text);
