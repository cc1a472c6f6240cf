/*
 * Gives tests sockets on the loopback address, with waits that end after a given time. A listener
 * takes its port from the kernel or the caller, and the free functions connect, send and read on
 * plain descriptors. The reading functions poll before each read, so a silent peer ends the wait
 * instead of blocking the test.
 */
#include "tests/support/LoopbackTcp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/Holds.h"

namespace {

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return sa;
}

// A closed peer also makes the descriptor readable, so callers learn of the close from the read
// that follows. Time-out (0) and error (-1) both give false.
bool Readable(int fd, int boundMs) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, boundMs) == 1;
}

} // namespace

uint16_t FreeTcpPort() {
    TLoopbackListener probe;
    return probe.Port();
}

TLoopbackListener::TLoopbackListener(uint16_t port) {
    fd_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    int on = 1;
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sa = Loopback(port);
    if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd_.get(), 64) != 0) {
        // Dropping the socket leaves port_ at 0 and makes Accept return an invalid descriptor at
        // once.
        fd_.reset();
        return;
    }
    socklen_t len = sizeof sa;
    ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&sa), &len);
    // With port 0 the kernel picks the number during bind, so it has to be read back.
    port_ = ntohs(sa.sin_port);
}

plat::UniqueFd TLoopbackListener::Accept(int boundMs) {
    if (!fd_ || !Readable(fd_.get(), boundMs)) return plat::UniqueFd();
    return plat::UniqueFd(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
}

plat::UniqueFd ConnectLoopback(uint16_t port) {
    plat::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in sa = Loopback(port);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return plat::UniqueFd();
    return fd;
}

// quietMs starts anew after each piece: with 5000, pieces four seconds apart keep the read going.
std::string ReadUntilClosed(int fd, int quietMs) {
    std::string got;
    char buf[4096];
    while (Readable(fd, quietMs)) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

bool ClosedWithin(int fd, int boundMs) {
    char buf[512];
    while (Readable(fd, boundMs)) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return true;
    }
    return false;
}

bool SendAllBytes(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the test program.
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string ReadUntilHolds(int fd, const std::string& part, std::chrono::milliseconds bound) {
    std::string text;
    // One deadline covers all reads, so a peer that trickles bytes can't extend the wait. The
    // whole text is searched each time, which finds a part split between two reads.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!Holds(text, part)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}
