#pragma once
// The local time zone as the C library knows it (TZ, /etc/localtime).

#include <cstdint>

namespace plat {

// Seconds east of UTC in effect at the Unix time t (daylight saving included).
int32_t LocalUtcOffset(int64_t t);

} // namespace plat
