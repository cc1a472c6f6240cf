/*
 * Runs a device port over one descriptor to read and one to write, each served by its own worker
 * thread. An I/O error on either side leads to HungUp, which marks the port and drops DCD; after
 * that the reader only waits on the wake event and the writer discards its data.
 */
#include "tools/xfer/StdioPort.h"

#include "platform/DescriptorIo.h"

namespace {

class TStdioInThread : public TInThread {
public:
    TStdioInThread(TStdioPort& port, int fd) : TInThread(port), port_(port), fd_(fd) {}

protected:
    int32_t Read(uint8_t* buffer, int32_t size) override {
        if (port_.IsHungUp()) {
            WaitEvtInf(port_.WakeEvent());
            return 0;
        }
        plat::IoOutcome io = plat::ReadWithGap(fd_, buffer, size, port_.WakeEvent().Descriptor(), 0);
        if (io.Error != 0) port_.HungUp();
        return io.Count;
    }

private:
    TStdioPort& port_;
    int fd_;
};

class TStdioOutThread : public TOutThread {
public:
    TStdioOutThread(TStdioPort& port, int fd) : TOutThread(port), port_(port), fd_(fd) {}

protected:
    int32_t Write(const uint8_t* buffer, int32_t size) override {
        // Reports the whole buffer as written although it is dropped.
        if (port_.IsHungUp()) return size;
        plat::IoOutcome io = plat::WriteWhenReady(fd_, buffer, size, port_.WakeEvent().Descriptor());
        if (io.Error == 0) return io.Count;
        port_.HungUp();
        return size;
    }

private:
    TStdioPort& port_;
    int fd_;
};

} // namespace

TStdioPort::TStdioPort(int inFd, int outFd) {
    handle_ = inFd;
    AttachThreads(std::make_unique<TStdioInThread>(*this, inFd), std::make_unique<TStdioOutThread>(*this, outFd));
    {
        std::lock_guard guard(statusLock_);
        cts_ = dsr_ = true;
        dcd_ = true;
        UpdateLamps();
    }
    carrier_ = true;
    // The threads start last: one may hang up at once, and the setup above would then raise DCD
    // again.
    StartThreads();
}

TStdioPort::~TStdioPort() { ShutdownPort(); }

void TStdioPort::ReacquireDevice() {
    carrier_ = dcd_.load();
    ResumeWorkers(false);
}

void TStdioPort::HungUp() {
    // Both threads may get here; the exchange lets only the first one on.
    if (hungUp_.exchange(true)) return;
    std::lock_guard guard(statusLock_);
    dcd_ = false;
    UpdateLamps();
}
