#pragma once
// A device port over two descriptors, one read and one written: standard input and output of the
// harness, which may be a pipe pair, a socket or a pty. DCD drops when either side ends.

#include <atomic>

#include "lines/DevicePort.h"

class TStdioPort : public TDevicePort {
public:
    TStdioPort(int inFd, int outFd);
    ~TStdioPort() override;

    void StopDevice() override {}
    void CloseDevice() override { handle_ = -1; }
    void Purge(uint32_t) override {}
    void RestoreTimeouts() override {}
    void SetWorkTimeouts() override {}
    int32_t InQueueSize() override { return InBufSize; }
    void ReleaseDevice() override { ParkWorkers(false); }
    void ReacquireDevice() override;

    void HungUp();
    [[nodiscard]] bool IsHungUp() const { return hungUp_; }
    [[nodiscard]] const THandle& WakeEvent() const { return wakeEvent_; }

private:
    std::atomic<bool> hungUp_{false};
};
