#pragma once
// A crafted line between the two ends of a link layer: it reads the blocks each end writes and
// passes them on out of order (every SwapEvery-th block is held back and sent after the next one)
// and repeated (every RepeatEvery-th is sent twice). Damaged blocks and preambles are not passed.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

struct TShuffleRules {
    int SwapEvery = 0;
    int RepeatEvery = 0;
};

class TNiagaraShuffler {
public:
    // The descriptors stay the caller's.
    TNiagaraShuffler(int callerFd, int answererFd, TShuffleRules rules);
    ~TNiagaraShuffler();
    TNiagaraShuffler(const TNiagaraShuffler&) = delete;
    TNiagaraShuffler& operator=(const TNiagaraShuffler&) = delete;

    void Stop();
    int64_t Swapped() const { return swapped_; }
    int64_t Repeated() const { return repeated_; }
    // The data of every block passed on in one direction, as the layer above wrote it.
    std::string Data(bool fromCaller);

private:
    void Pump(int src, int dst, bool fromCaller);

    TShuffleRules rules_;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> swapped_{0};
    std::atomic<int64_t> repeated_{0};
    std::mutex lock_;
    std::string data_[2];
    std::thread threads_[2];
};
