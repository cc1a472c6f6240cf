/*
 * Asks localtime_r for the offset at one instant; a failed conversion counts as UTC.
 */
#include "platform/LocalTime.h"

#include <ctime>

namespace plat {

int32_t LocalUtcOffset(int64_t t) {
    time_t when = static_cast<time_t>(t);
    struct tm local {};
    if (!::localtime_r(&when, &local)) return 0;
    return static_cast<int32_t>(local.tm_gmtoff);
}

} // namespace plat
