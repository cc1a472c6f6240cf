#include "tests/support/ports/FdPort.h"

#include <sys/socket.h>

#include <stdexcept>

#include "platform/DescriptorIo.h"

namespace {

class TFdInThread : public TInThread {
public:
    TFdInThread(TFdPort& port, int fd) : TInThread(port), port_(port), fd_(fd) {}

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
    TFdPort& port_;
    int fd_;
};

class TFdOutThread : public TOutThread {
public:
    TFdOutThread(TFdPort& port, int fd) : TOutThread(port), port_(port), fd_(fd) {}

protected:
    int32_t Write(const uint8_t* buffer, int32_t size) override {
        if (port_.IsHungUp()) return size;
        plat::IoOutcome io = plat::WriteWhenReady(fd_, buffer, size, port_.WakeEvent().Descriptor());
        if (io.Error == 0) return io.Count;
        port_.HungUp();
        return size;
    }

private:
    TFdPort& port_;
    int fd_;
};

} // namespace

TFdPort::TFdPort(plat::UniqueFd fd) : fd_(std::move(fd)) {
    handle_ = fd_.get();
    AttachThreads(std::make_unique<TFdInThread>(*this, fd_.get()), std::make_unique<TFdOutThread>(*this, fd_.get()));
    {
        std::lock_guard guard(statusLock_);
        cts_ = dsr_ = true;
        dcd_ = true;
        UpdateLamps();
    }
    carrier_ = true;
    StartThreads();
}

TFdPort::~TFdPort() { ShutdownPort(); }

void TFdPort::CloseDevice() {
    handle_ = -1;
    fd_.reset();
}

void TFdPort::ReacquireDevice() {
    carrier_ = dcd_.load();
    ResumeWorkers(false);
}

void TFdPort::HungUp() {
    if (hungUp_.exchange(true)) return;
    std::lock_guard guard(statusLock_);
    dcd_ = false;
    UpdateLamps();
}

void TFdPort::SetModemLines(bool cts, bool dsr, bool dcd, bool ring) {
    std::lock_guard guard(statusLock_);
    cts_ = cts;
    dsr_ = dsr;
    dcd_ = dcd;
    ring_ = ring;
    UpdateLamps();
}

int32_t TFdPort::QueuedBytes() {
    std::lock_guard guard(inputLock_);
    return queueLen_;
}

TSocketPairPort MakeSocketPairPort() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("socketpair");
    TSocketPairPort pair;
    pair.Peer = plat::UniqueFd(fds[1]);
    pair.Port = std::make_unique<TFdPort>(plat::UniqueFd(fds[0]));
    return pair;
}
