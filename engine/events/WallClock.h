#pragma once
// The wall clock of the cron and events threads, injectable so that tests run their minutes
// without waiting for them.

#include <cstdint>

class TWallClock {
public:
    virtual ~TWallClock() = default;
    // Unix seconds of UTC, and of the local wall-clock time counted the same way.
    virtual uint32_t UtcNow() const = 0;
    virtual uint32_t LocalNow() const = 0;
};

// The system's clock.
TWallClock& SystemWallClock();

// Both times to the minute.
struct TClockMinute {
    uint32_t Utc = 0;
    uint32_t Local = 0;
};
TClockMinute CurrentMinute(const TWallClock& clock);
