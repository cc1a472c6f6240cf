/*
 * Hands whole seconds to clock_settime, with the nanoseconds left at zero.
 */
#include "platform/SystemClock.h"

#include <ctime>

namespace plat {

bool SetSystemClock(int64_t utc) {
    timespec when{};
    when.tv_sec = static_cast<time_t>(utc);
    return ::clock_settime(CLOCK_REALTIME, &when) == 0;
}

} // namespace plat
