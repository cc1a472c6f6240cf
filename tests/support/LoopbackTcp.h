#pragma once
// TCP on 127.0.0.1 for the socket tests: a listener on a free port, connecting to a port, and
// bounded reads.

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/UniqueFd.h"

// A port that was free a moment ago (bound and released at once).
uint16_t FreeTcpPort();

class TLoopbackListener {
public:
    // Listens on a free port of 127.0.0.1 (or the given one).
    explicit TLoopbackListener(uint16_t port = 0);
    [[nodiscard]] uint16_t Port() const { return port_; }
    // The next connection within the bound; not valid when none came.
    plat::UniqueFd Accept(int boundMs = 10000);
    [[nodiscard]] int Fd() const { return fd_.get(); }

private:
    plat::UniqueFd fd_;
    uint16_t port_ = 0;
};

// A connected socket, or not valid when the port refused.
plat::UniqueFd ConnectLoopback(uint16_t port);
// Everything that arrives until the peer closes or nothing came for quietMs.
std::string ReadUntilClosed(int fd, int quietMs = 5000);
// True when the peer closed (end of file) within the bound; bytes before it are dropped.
bool ClosedWithin(int fd, int boundMs);
// Reads until what came holds part, the peer closed or the bound ran out; everything read.
std::string ReadUntilHolds(int fd, const std::string& part,
                           std::chrono::milliseconds bound = std::chrono::seconds(30));
// Sends everything; false when the socket refused.
bool SendAllBytes(int fd, const std::string& bytes);
