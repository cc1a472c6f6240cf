#pragma once
// A device port over plain descriptors, one read and one written (the same one for a socket or
// a pty master): a pipe pair, a socket, standard input and output. It has no modem lines: DCD is
// up until the other side hangs up or a descriptor fails, or a simulator sets the lines. Final,
// since its threads start in the constructor.

#include <atomic>

#include "lines/DevicePort.h"
#include "platform/UniqueFd.h"

class TDescriptorPort final : public TDevicePort {
public:
    // Descriptors owned elsewhere; they must outlive the port.
    TDescriptorPort(int inFd, int outFd);
    // One descriptor for both directions, owned by the port and closed with it.
    explicit TDescriptorPort(plat::UniqueFd fd);
    ~TDescriptorPort() override;

    void StopDevice() override {}
    void CloseDevice() override;
    void Purge(uint32_t) override {}
    void RestoreTimeouts() override {}
    void SetWorkTimeouts() override {}
    int32_t InQueueSize() override { return InBufSize; }
    void ReleaseDevice() override { ParkWorkers(false); }
    void ReacquireDevice() override;

    // The other side hung up or a descriptor failed: DCD drops.
    void HungUp();
    [[nodiscard]] bool IsHungUp() const { return hungUp_; }
    [[nodiscard]] const THandle& WakeEvent() const { return wakeEvent_; }
    // Modem lines as a modem would show them, for a simulated carrier loss and lamp changes.
    void SetModemLines(bool cts, bool dsr, bool dcd, bool ring);
    // Bytes handed over by the input thread that the session has not taken into its front buffer.
    int32_t QueuedBytes();

private:
    void Start(int inFd, int outFd);

    plat::UniqueFd owned_;
    std::atomic<bool> hungUp_{false};
};
