#pragma once
// Setting the system clock. It needs the privilege to do so; without it the call fails and
// the clock stays as it was.

#include <cstdint>

namespace plat {

// Sets the system clock to the Unix time utc; false, with errno kept, when refused.
[[nodiscard]] bool SetSystemClock(int64_t utc);

} // namespace plat
