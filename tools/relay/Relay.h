#pragma once
// A relay between two descriptors that plays a poor line: it can hold each direction to a line
// rate, flip bytes at a period or at random, drop a burst, delay everything, or stop reading as a
// peer that stalls. The
// protocol tests put it between two ports; kelvo-relay runs it between ptys and sockets for
// benchmarks and scripts.

#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>

#include "platform/UniqueFd.h"

struct TRelayRules {
    // Bytes per second; 0 lets the bytes through as fast as the descriptors take them.
    int64_t RateBps = 0;
    // Bytes let through at once after a pause; 0 gives a twentieth of a second's worth.
    int64_t Burst = 0;
    // XOR FlipMask into the Nth byte, the 2Nth, ... (counted from 1); 0 flips nothing.
    int64_t FlipEvery = 0;
    uint8_t FlipMask = 0xFF;
    // Each byte has one random bit flipped with this probability; 0 flips none. A periodic flip
    // can fall in step with a protocol's resend cycle, line noise does not.
    double NoiseRate = 0;
    // The same seed gives the same noise for the same bytes; without one the noise differs per run.
    std::optional<uint64_t> NoiseSeed;
    // Drops DropCount bytes starting at byte offset DropAt (counted from 0), once.
    int64_t DropAt = -1;
    int64_t DropCount = 0;
    // Every byte leaves this long after it came in.
    int32_t DelayMs = 0;
    // Stops reading the source after this many bytes (the rest stays unread); -1 never.
    int64_t StopReadingAfter = -1;
};

// One side: where the relay reads what that side sends, and where it writes what that side gets
// (the same descriptor for a socket or a pty). The caller keeps ownership; the relay makes the
// descriptors non-blocking.
struct TRelayEnd {
    int ReadFd = -1;
    int WriteFd = -1;
};

class TRelay {
public:
    enum Direction { AToB = 0, BToA = 1 };

    TRelay(TRelayEnd a, TRelayEnd b, const TRelayRules& aToB, const TRelayRules& bToA);
    // Stops both directions.
    ~TRelay();
    TRelay(const TRelay&) = delete;
    TRelay& operator=(const TRelay&) = delete;

    void Start();
    void Stop();
    // Both directions have ended: each source hung up and everything it sent was passed on.
    bool Done() const { return ended_[0] && ended_[1]; }
    // Waits for Done, at most timeoutMs (negative: for ever).
    bool WaitDone(int timeoutMs);

    int64_t BytesIn(Direction d) const { return in_[d]; }
    int64_t BytesOut(Direction d) const { return out_[d]; }

private:
    void Pump(Direction d);

    int source_[2];
    int target_[2];
    TRelayRules rules_[2];
    plat::UniqueFd wake_;
    std::atomic<int64_t> in_[2] = {0, 0};
    std::atomic<int64_t> out_[2] = {0, 0};
    std::atomic<bool> ended_[2] = {false, false};
    std::thread threads_[2];
};
