#pragma once
// The 50 ms tick counter kept by "Main Timer" and the timers counted in its ticks. A timer is two
// integers compared with the counter: setting and testing one costs no system call.

#include <atomic>
#include <cstdint>
#include <span>

// 20 ticks a second; 1 once "Main Timer" has started and never 0 after that. One writer.
extern std::atomic<uint32_t> TickCounter;

// Installed when both ticks are non-zero; 0/0 is not installed.
struct TickTimer {
    uint32_t Start = 0;
    uint32_t Expiry = 0;
};

constexpr uint32_t TimerNotInstalled = 0xFFFFFFFF;

void SetTimerTicks(TickTimer& t, uint32_t ticks);
void SetTimerSecs(TickTimer& t, uint32_t secs);
void SetTimerMs(TickTimer& t, uint32_t ms);
void SetTimerSecsRandom(TickTimer& t, uint32_t secs);
void ClearTimer(TickTimer& t);
[[nodiscard]] bool TimerInstalled(const TickTimer& t);
[[nodiscard]] bool TimerExpired(const TickTimer& t);
[[nodiscard]] uint32_t TimerElapsedTicks(const TickTimer& t);
[[nodiscard]] uint32_t TimerLeftMs(const TickTimer& t);
[[nodiscard]] uint32_t TimerLeftSecs(const TickTimer& t);
[[nodiscard]] uint32_t MinTimerLeft(std::span<const TickTimer* const> timers);

// a + LcgRandom(a) - a div 2: a value in [a - a div 2, a + a - 1 - a div 2].
[[nodiscard]] uint32_t RandomSpread(uint32_t a);

void StartTickThread();
void StopTickThread();
