#pragma once
// A device port over one descriptor (a socket, a pipe end, a pty master), for tests that drive a
// protocol or the port itself without a serial device. DCD is up until the other side hangs up.

#include <memory>

#include "lines/DevicePort.h"
#include "platform/UniqueFd.h"

class TFdPort : public TDevicePort {
public:
    explicit TFdPort(plat::UniqueFd fd);
    ~TFdPort() override;

    void StopDevice() override {}
    void CloseDevice() override;
    void Purge(uint32_t) override {}
    void RestoreTimeouts() override {}
    void SetWorkTimeouts() override {}
    int32_t InQueueSize() override { return InBufSize; }
    void ReleaseDevice() override { ParkWorkers(false); }
    void ReacquireDevice() override;

    // The other side hung up or the descriptor failed: DCD drops.
    void HungUp();
    // Modem lines as a modem would show them, for carrier loss and lamp changes.
    void SetModemLines(bool cts, bool dsr, bool dcd, bool ring);
    // Bytes handed over by the input thread that the session has not taken into its front buffer.
    int32_t QueuedBytes();
    bool IsHungUp() const { return hungUp_; }
    const THandle& WakeEvent() const { return wakeEvent_; }

private:
    plat::UniqueFd fd_;
    std::atomic<bool> hungUp_{false};
};

// A port on one end of a socket pair; the test holds the other end.
struct TSocketPairPort {
    std::unique_ptr<TFdPort> Port;
    plat::UniqueFd Peer;
};
TSocketPairPort MakeSocketPairPort();
