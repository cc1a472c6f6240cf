#pragma once
// Copies bytes between two sockets on a thread of its own and keeps what passed each way, so
// that a test sees the wire between two peers. It can stop the way from a to b after a number of
// bytes, so that a test ends a peer at a known point of a transfer, and then cut the line.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/UniqueFd.h"

class TWireTap {
public:
    // Owns both descriptors; holdAfter > 0 stops copying from a to b once that many bytes went.
    TWireTap(plat::UniqueFd a, plat::UniqueFd b, uint64_t holdAfter = 0);
    ~TWireTap();
    TWireTap(const TWireTap&) = delete;
    TWireTap& operator=(const TWireTap&) = delete;

    // Waits until both sides have closed (or the cut); false when that did not happen in time.
    bool WaitEnd(int seconds = 60);
    // Waits until the way from a to b is held; false when it was not within the bound.
    bool WaitHeld(int seconds = 60);
    // Closes both sides at once.
    void Cut();
    [[nodiscard]] std::string AtoB();
    [[nodiscard]] std::string BtoA();
    [[nodiscard]] uint64_t BytesAtoB() const { return bytesAtoB_; }

private:
    void Run();

    plat::UniqueFd a_;
    plat::UniqueFd b_;
    uint64_t holdAfter_;
    std::atomic<bool> held_{false};
    std::atomic<bool> cut_{false};
    std::mutex lock_;
    std::string atob_;
    std::string btoa_;
    std::atomic<uint64_t> bytesAtoB_{0};
    std::atomic<bool> ended_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
