#include "tests/support/ports/LoopbackTcp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <stdexcept>
#include <thread>

namespace {

sockaddr_in LoopbackAddress(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

TLoopbackListener ListenLoopback(uint16_t port) {
    TLoopbackListener listener;
    listener.Fd = plat::UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener.Fd) throw std::runtime_error("socket");
    int on = 1;
    ::setsockopt(listener.Fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // With port 0 the system picks a free port at bind, and getsockname then reads the number back
    // into the same address.
    sockaddr_in address = LoopbackAddress(port);
    if (::bind(listener.Fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.Fd.get(), 4) != 0)
        throw std::runtime_error("bind or listen on 127.0.0.1");
    socklen_t length = sizeof address;
    ::getsockname(listener.Fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
    listener.Port = ntohs(address.sin_port);
    return listener;
}

uint16_t FreeLoopbackPort() {
    // The temporary listener goes out of scope once its number is copied, which gives the port up
    // for the peer to bind.
    return ListenLoopback().Port;
}

plat::UniqueFd AcceptLoopback(const TLoopbackListener& listener, std::chrono::milliseconds bound) {
    pollfd p{listener.Fd.get(), POLLIN, 0};
    // A listening socket polls readable when a connection is pending, so the accept does not start
    // before one has come.
    if (::poll(&p, 1, static_cast<int>(bound.count())) != 1) return {};
    return plat::UniqueFd(::accept4(listener.Fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
}

plat::UniqueFd ConnectLoopback(uint16_t port, std::chrono::milliseconds bound) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    sockaddr_in address = LoopbackAddress(port);
    for (;;) {
        // A new socket for each try, because the state of a socket after a failed connect is
        // unspecified.
        plat::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
        // Checked after the attempt, so even a zero bound tries once.
        if (std::chrono::steady_clock::now() >= deadline) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
