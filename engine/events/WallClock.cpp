/*
 * Reads the system time behind the TWallClock interface and cuts it to whole minutes by integer
 * division, so 125 seconds becomes 120.
 */
#include "engine/events/WallClock.h"

#include "core/text/TimeUtil.h"

namespace {

class TSystemWallClock : public TWallClock {
public:
    uint32_t UtcNow() const override { return UnixTimeUtc(); }
    uint32_t LocalNow() const override { return UnixTimeLocal(); }
};

} // namespace

TWallClock& SystemWallClock() {
    static TSystemWallClock clock;
    return clock;
}

TClockMinute CurrentMinute(const TWallClock& clock) {
    return {clock.UtcNow() / 60 * 60, clock.LocalNow() / 60 * 60};
}
