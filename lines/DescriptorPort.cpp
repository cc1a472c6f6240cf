/*
 * Runs a port over plain descriptors: the input thread reads, the output thread writes, and either
 * reports a failure through HungUp, which latches and drops DCD. From then on neither thread
 * touches its descriptor, and the wake event is what ends their waits when the port is released or
 * closed.
 */
#include "lines/DescriptorPort.h"

#include "platform/DescriptorIo.h"

namespace {

class TDescriptorInThread : public TInThread {
public:
    TDescriptorInThread(TDescriptorPort& port, int fd) : TInThread(port), port_(port), fd_(fd) {}

protected:
    int32_t Read(uint8_t* buffer, int32_t size) override {
        if (port_.IsHungUp()) {
            // Sleeps until release or shutdown; returning at once would make the input thread spin
            // on a dead line.
            WaitEvtInf(port_.WakeEvent());
            return 0;
        }
        plat::IoOutcome io = plat::ReadArrived(fd_, buffer, size, port_.WakeEvent().Descriptor());
        if (io.Error != 0) port_.HungUp();
        return io.Count;
    }

private:
    TDescriptorPort& port_;
    int fd_;
};

class TDescriptorOutThread : public TOutThread {
public:
    TDescriptorOutThread(TDescriptorPort& port, int fd) : TOutThread(port), port_(port), fd_(fd) {}

protected:
    int32_t Write(const uint8_t* buffer, int32_t size) override {
        // The bytes of a line that is gone go nowhere, so that writers do not stall.
        if (port_.IsHungUp()) return size;
        plat::IoOutcome io = plat::WriteWhenReady(fd_, buffer, size, port_.WakeEvent().Descriptor());
        // A short count is no failure: the base thread keeps the rest of the chunk and calls
        // again.
        if (io.Error == 0) return io.Count;
        port_.HungUp();
        return size;
    }

private:
    TDescriptorPort& port_;
    int fd_;
};

} // namespace

TDescriptorPort::TDescriptorPort(int inFd, int outFd) {
    Start(inFd, outFd);
}

TDescriptorPort::TDescriptorPort(plat::UniqueFd fd) : owned_(std::move(fd)) {
    Start(owned_.get(), owned_.get());
}

void TDescriptorPort::Start(int inFd, int outFd) {
    handle_ = inFd;
    AttachThreads(std::make_unique<TDescriptorInThread>(*this, inFd),
                  std::make_unique<TDescriptorOutThread>(*this, outFd));
    {
        std::lock_guard guard(statusLock_);
        cts_ = dsr_ = true;
        dcd_ = true;
        UpdateLamps();
    }
    carrier_ = true;
    // Started last, since a thread may call HungUp at once and the lines set above would then hide
    // the loss.
    StartThreads();
}

TDescriptorPort::~TDescriptorPort() {
    ShutdownPort();
}

void TDescriptorPort::CloseDevice() {
    handle_ = -1;
    // Closes nothing when the port was built on two borrowed descriptors, as owned_ is empty then.
    owned_.reset();
}

void TDescriptorPort::ReacquireDevice() {
    // The carrier is taken from DCD before the workers resume, so a line lost before then is not
    // shown as connected.
    carrier_ = dcd_.load();
    ResumeWorkers(false);
}

void TDescriptorPort::HungUp() {
    // Both threads may report the same loss; only the first report changes DCD.
    if (hungUp_.exchange(true)) return;
    std::lock_guard guard(statusLock_);
    dcd_ = false;
    UpdateLamps();
}

void TDescriptorPort::SetModemLines(bool cts, bool dsr, bool dcd, bool ring) {
    std::lock_guard guard(statusLock_);
    cts_ = cts;
    dsr_ = dsr;
    dcd_ = dcd;
    ring_ = ring;
    UpdateLamps();
}

int32_t TDescriptorPort::QueuedBytes() {
    std::lock_guard guard(inputLock_);
    return queueLen_;
}
