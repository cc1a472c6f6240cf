/*
 * Keeps a sliding total of socket traffic: each step moves the byte accumulators into per-second
 * counters, sums these and publishes the result under the monitor lock. The counters belong to the
 * stepping thread alone and need no lock.
 */
#include "lines/IpMonitor.h"

#include <algorithm>

std::atomic<uint32_t> IpMonInputBytes{0};
std::atomic<uint32_t> IpMonOutputBytes{0};
TIpMonData IpMonData;
std::recursive_mutex IpMonLock;

namespace {

constexpr size_t OutSums = 0;
constexpr size_t InSums = IpMonSeconds;

void Append(std::array<int32_t, IpMonHistorySize>& history, int32_t value) {
    std::move(history.begin() + 1, history.end(), history.begin());
    history.back() = value;
}

} // namespace

TIPMonThread::TIPMonThread() : T_Thread("TCP/IP Monitor"), wake_(CreateEvtA()) {}

TIPMonThread::~TIPMonThread() {
    CloseAndZero(wake_);
}

void TIPMonThread::Step() {
    // The histories start zeroed, which would read as real values, so the first step marks them
    // empty.
    if (!started_) {
        started_ = true;
        std::lock_guard guard(IpMonLock);
        IpMonData.InHistory.fill(IpMonNoValue);
        IpMonData.OutHistory.fill(IpMonNoValue);
    }
    auto shift = [this](size_t first, std::atomic<uint32_t>& accumulator) {
        std::move(counters_.begin() + static_cast<long>(first) + 1,
                  counters_.begin() + static_cast<long>(first) + IpMonSeconds,
                  counters_.begin() + static_cast<long>(first));
        // Reading and zeroing in one atomic step loses no bytes that socket threads add meanwhile.
        counters_[first + IpMonSeconds - 1] = accumulator.exchange(0);
    };
    shift(OutSums, IpMonOutputBytes);
    shift(InSums, IpMonInputBytes);
    // The sums are totals, not averages: 100 bytes in each of 8 seconds give 800. 64 bits hold
    // them without wrapping, and the clamp below keeps them from turning negative and passing for
    // the empty mark.
    uint64_t in = 0;
    uint64_t out = 0;
    for (int i = 0; i < IpMonSeconds; ++i) {
        out += counters_[OutSums + static_cast<size_t>(i)];
        in += counters_[InSums + static_cast<size_t>(i)];
    }
    std::lock_guard guard(IpMonLock);
    IpMonData.InValue = static_cast<int32_t>(std::min<uint64_t>(in, INT32_MAX));
    IpMonData.OutValue = static_cast<int32_t>(std::min<uint64_t>(out, INT32_MAX));
    Append(IpMonData.InHistory, IpMonData.InValue);
    Append(IpMonData.OutHistory, IpMonData.OutValue);
    ++IpMonData.Seconds;
}

void TIPMonThread::InvokeExec() {
    Step();
    WaitEvt(wake_, 1000);
}
