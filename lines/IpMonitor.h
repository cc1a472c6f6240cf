#pragma once
// "TCP/IP Monitor": once a second it sums the socket traffic of the last 8 seconds and appends
// the sums to the input and output histories that the daemon view draws.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/base/xBase.h"
#include "core/threads/xThreads.h"

constexpr int IpMonSeconds = 8;
constexpr int IpMonHistorySize = 2000;
constexpr int32_t IpMonNoValue = -1;

// Bytes moved by the socket threads in the current second, taken by the monitor.
extern std::atomic<uint32_t> IpMonInputBytes;
extern std::atomic<uint32_t> IpMonOutputBytes;

// What the daemon view copies under the monitor lock.
struct TIpMonData {
    std::array<int32_t, IpMonHistorySize> InHistory{};
    std::array<int32_t, IpMonHistorySize> OutHistory{};
    int32_t InValue = 0;
    int32_t OutValue = 0;
    uint32_t Seconds = 0;
};

// The histories, newest last, -1 where no value is yet; read under IpMonLock.
extern TIpMonData IpMonData;
extern std::recursive_mutex IpMonLock;

class TIPMonThread : public T_Thread {
public:
    TIPMonThread();
    ~TIPMonThread() override;

    // Ends the sleep at once; with Terminated set, the thread ends.
    void Wake() { SetEvt(wake_); }
    // One second's step without the sleep (the thread's step and the tests).
    void Step();

protected:
    void InvokeExec() override;

private:
    bool started_ = false;
    // 8 per-second output sums, then 8 input sums; the accumulators are IpMonInputBytes and
    // IpMonOutputBytes.
    std::array<uint32_t, 2 * IpMonSeconds> counters_{};
    THandle wake_;
};
