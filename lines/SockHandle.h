#pragma once
// The socket count of the daemon and the one owner of each socket it counts: the count rises when
// a socket is taken over and falls when it is closed, so that the shutdown can tell a socket left
// open.

#include <atomic>
#include <cstdint>

#include "platform/UniqueFd.h"

// Open sockets of the TCP/IP layer.
extern std::atomic<int32_t> SocksAlloc;

class TSockHandle {
public:
    TSockHandle() = default;
    explicit TSockHandle(plat::UniqueFd fd);
    // Closes silently: a destructor cannot raise.
    ~TSockHandle();
    TSockHandle(TSockHandle&& other) noexcept : fd_(std::move(other.fd_)) {}
    TSockHandle& operator=(TSockHandle&& other);
    TSockHandle(const TSockHandle&) = delete;
    TSockHandle& operator=(const TSockHandle&) = delete;

    [[nodiscard]] int get() const { return fd_.get(); }
    [[nodiscard]] bool valid() const { return fd_.valid(); }
    // Closes it (once); a failed close is an internal error unless DisableWinsockTraps is on.
    void Close();
    // Hands the socket on uncounted.
    [[nodiscard]] plat::UniqueFd Release();

private:
    plat::UniqueFd fd_;
};
