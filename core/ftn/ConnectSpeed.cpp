/*
 * Cuts the first digit run out of the text and converts it, so "CONNECT 33600/ARQ/V34" gives
 * 33600.
 */
#include "core/ftn/ConnectSpeed.h"

#include <limits>

#include "core/text/NumUtil.h"

int32_t ParseConnectSpeed(std::string_view text) {
    const size_t first = text.find_first_of("0123456789");
    if (first == std::string_view::npos) return DefaultConnectSpeed;
    const std::string_view rest = text.substr(first);
    const uint32_t speed = DecToInt(rest.substr(0, rest.find_first_not_of("0123456789")));
    // A value above the int32_t maximum would turn negative in the cast, so it gets the default
    // too.
    if (speed == InvalidDec || speed > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        return DefaultConnectSpeed;
    return static_cast<int32_t>(speed);
}
