#pragma once
// Holds one direction of a call to a line rate: bytes are let through as time earns them, at
// most a twentieth of a second's worth at once after a pause.

#include <algorithm>
#include <chrono>
#include <cstdint>

class TLinePacer {
public:
    using Clock = std::chrono::steady_clock;

    // 0: no pacing.
    void SetRate(int64_t bytesPerSecond) {
        rate_ = bytesPerSecond;
        credit_ = 0;
        last_ = Clock::now();
    }
    bool Paced() const { return rate_ > 0; }

    // How many bytes may pass now.
    int64_t Allowance(Clock::time_point now) {
        if (!Paced()) return INT64_MAX;
        const int64_t burst = std::max<int64_t>(1, rate_ / 20);
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - last_).count();
        credit_ = std::min(static_cast<double>(burst),
                           credit_ + static_cast<double>(elapsed) * static_cast<double>(rate_) / 1e6);
        last_ = now;
        return static_cast<int64_t>(credit_);
    }
    void Spend(int64_t bytes) {
        if (Paced()) credit_ -= static_cast<double>(bytes);
    }
    // When the next byte may pass, for a caller that has none allowed now.
    Clock::time_point NextByte(Clock::time_point now) const {
        if (!Paced() || credit_ >= 1) return now;
        return now + std::chrono::microseconds(
                         static_cast<int64_t>((1 - credit_) * 1e6 / static_cast<double>(rate_)) + 1);
    }

private:
    int64_t rate_ = 0;
    double credit_ = 0;
    Clock::time_point last_ = Clock::now();
};
