#include "tests/support/ports/FdPort.h"

#include <sys/socket.h>

#include <stdexcept>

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
