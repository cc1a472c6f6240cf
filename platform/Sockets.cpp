/*
 * Wraps the IPv4 socket calls so that a slow step can be cut short through a second descriptor:
 * connect, receive and send sleep in one poll helper that watches the socket together with the
 * wake descriptor, while the socket calls themselves do not block. Failures travel as errno,
 * either left set for the caller or copied into the result, and a table turns them into
 * Winsock-style numbers. The same poll helper times the ICMP echo, which falls back to a ping
 * child process when the system refuses the echo socket. Addresses stay in network byte order,
 * ports are taken and returned in host order.
 */
#include "platform/Sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/Handles.h"
#include "platform/Spawn.h"

namespace plat {
namespace {

struct ErrnoWsa {
    int Err;
    int32_t Wsa;
};

// Searched from the top, the first match wins. Several errno values may share a number, as EACCES
// and EPERM do with 10013. Linux gives EAGAIN the same value as EWOULDBLOCK, so it needs no entry
// and yields 10035.
constexpr ErrnoWsa wsaCodes[] = {
    {EINTR, 10004},
    {EBADF, 10009},
    {EACCES, 10013},
    {EPERM, 10013},
    {EFAULT, 10014},
    {EINVAL, 10022},
    {EMFILE, 10024},
    {ENFILE, 10024},
    {EWOULDBLOCK, 10035},
    {EINPROGRESS, 10036},
    {EALREADY, 10037},
    {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},
    {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},
    {ENETUNREACH, 10051},
    {ENETRESET, 10052},
    {ECONNABORTED, 10053},
    {ECONNRESET, 10054},
    // A send to a peer that has reset: the connection reset of the design.
    {EPIPE, 10054},
    {ENOBUFS, 10055},
    {EISCONN, 10056},
    {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},
    {ETOOMANYREFS, 10059},
    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},
    {ELOOP, 10062},
    {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},
    {ENOTEMPTY, 10066},
    {EUSERS, 10068},
    {EDQUOT, 10069},
    {ESTALE, 10070},
    {EREMOTE, 10071},
    {ECANCELED, WSAECANCELLED},
};

// Only the port is converted here; address must already be in network order.
sockaddr_in Ipv4(uint32_t address, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = address;
    return sa;
}

// 1 ready, 2 woken, 0 time-out, -1 error.
int WaitFor(int fd, short events, int wakeFd, int timeoutMs) {
    for (;;) {
        pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
        // A negative wakeFd means there is nothing to wake on, so only the socket's entry is
        // polled.
        const nfds_t count = wakeFd >= 0 ? 2 : 1;
        const int n = ::poll(fds, count, timeoutMs);
        if (n < 0) {
            // A signal is not an outcome: the poll starts again, with timeoutMs counted afresh.
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) return 0;
        // The wake descriptor is tested first, so a wake wins when both are ready in the same
        // poll.
        if (count == 2 && (fds[1].revents & POLLIN)) return 2;
        // poll succeeds even for a descriptor that is not open, so errno has to be set by hand.
        // POLLERR and POLLHUP count as ready: the caller's next socket call then reports the real
        // error.
        if (fds[0].revents & POLLNVAL) {
            errno = EBADF;
            return -1;
        }
        return 1;
    }
}

// The Internet checksum: big-endian 16-bit words are added, carries are folded back in and the
// result is inverted. For the echo packet below the sum is 0x14EDC, which folds to 0x4EDD and
// inverts to 0xB122.
uint16_t Checksum(const uint8_t* data, size_t size) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2) sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    // An odd last byte counts as the high half of a word whose low half is zero.
    if (size % 2) sum += static_cast<uint32_t>(data[size - 1] << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

// The exit codes of a shell whose command was found but could not be run, or was not found.
constexpr uint32_t ShellCannotRun = 126;
constexpr uint32_t ShellNotFound = 127;

// -1 when the system refuses an unprivileged echo socket, else 0 or 1.
int EchoBySocket(uint32_t address, int timeoutMs) {
    UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
    if (!fd) return -1;
    // Type, code, two checksum bytes, two identifier bytes, sequence number 1, then eight bytes of
    // payload. The checksum bytes must be zero while the sum is taken.
    uint8_t packet[16] = {ICMP_ECHO, 0, 0, 0, 0, 0, 0, 1, 'k', 'e', 'l', 'v', 'o', 0, 0, 0};
    const uint16_t sum = Checksum(packet, sizeof packet);
    packet[2] = static_cast<uint8_t>(sum >> 8);
    packet[3] = static_cast<uint8_t>(sum & 0xFF);
    sockaddr_in to = Ipv4(address, 0);
    // A failed send is reported as 0, not -1, so Echo does not go on to try the ping program.
    if (::sendto(fd.get(), packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
        return 0;
    // One fixed deadline for the whole loop: messages that are not the reply use up the time
    // instead of renewing it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || WaitFor(fd.get(), POLLIN, -1, static_cast<int>(left.count())) != 1) return 0;
        uint8_t reply[128];
        const ssize_t n = ::recv(fd.get(), reply, sizeof reply, 0);
        // A message shorter than the 8-byte ICMP header or of another type is dropped, and the
        // loop waits on with the time left.
        if (n >= 8 && reply[0] == ICMP_ECHOREPLY) return 1;
    }
}

} // namespace

// Being unable to start the shell, running out of time and a nonzero ping result all count as
// Silent; only the shell's two special codes give ProgramMissing. timeoutMs stretches the wait for
// the child, not ping's own limit: 1000 allows the child 4000 ms.
EchoOutcome EchoByProgram(uint32_t address, int timeoutMs) {
    char dotted[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = address;
    if (!::inet_ntop(AF_INET, &a, dotted, sizeof dotted)) return EchoOutcome::Silent;
    // The exec makes ping take over the shell's process, so the wait, the kill and the exit code
    // below concern ping itself.
    SpawnRequest request;
    // The address is digits and dots only; the shell just silences the program's report.
    request.Argv = {"/bin/sh", "-c", std::string("exec ping -n -c1 -W2 ") + dotted + " >/dev/null 2>&1"};
    Process process;
    if (!SpawnProcess(request, process)) return EchoOutcome::Silent;
    const WaitHandle waits[] = {process};
    // ping bounds itself by -W2; the margin covers its start.
    if (WaitForHandles(waits, timeoutMs + 3000, false) != WaitObject0) {
        // Nobody waits for the killed child here: closing the Process on return reaps it or leaves
        // it to the orphan list.
        TerminateProcess(process, 1);
        return EchoOutcome::Silent;
    }
    uint32_t code = StillActive;
    if (!GetExitCodeProcess(process, code)) return EchoOutcome::Silent;
    // The shell's own codes for a command it found but could not run and one it did not find;
    // ping itself ends with 0, 1 or 2.
    if (code == ShellCannotRun || code == ShellNotFound) return EchoOutcome::ProgramMissing;
    return code == 0 ? EchoOutcome::Answered : EchoOutcome::Silent;
}

int32_t WsaErrorFromErrno(int err) {
    for (const ErrnoWsa& e : wsaCodes)
        if (e.Err == err) return e.Wsa;
    return err;
}

UniqueFd NewStreamSocket() {
    return UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
}

bool SetSocketBlocking(int fd, bool blocking) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    // The other status flags are kept, and the second fcntl is skipped when the mode is already
    // right.
    const int wanted = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
    return wanted == flags || ::fcntl(fd, F_SETFL, wanted) == 0;
}

bool SetNoDelay(int fd) {
    int on = 1;
    return ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

// The address option only helps when set before bind; it lets a restarted listener take its port
// while old connections linger in TIME_WAIT. On failure errno is that of the failed step, and fd
// stays open for the caller to close.
bool ListenOn(int fd, uint32_t address, uint16_t port, int backlog) {
    int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return false;
    sockaddr_in sa = Ipv4(address, port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return false;
    return ::listen(fd, backlog) == 0;
}

bool PeerAddress(int fd, uint32_t& address) {
    // Large enough for an address of any family, since the family is known only after the call.
    // The output is written only on success.
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0 || ss.ss_family != AF_INET)
        return false;
    address = reinterpret_cast<const sockaddr_in*>(&ss)->sin_addr.s_addr;
    return true;
}

// After a bind to port 0 this gives the port the system picked.
uint16_t LocalPort(int fd) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
    return ntohs(sa.sin_port);
}

int WaitReadable(int fd, int wakeFd, int timeoutMs) {
    return WaitFor(fd, POLLIN, wakeFd, timeoutMs);
}

UniqueFd AcceptConnection(int fd, uint32_t& peerAddress) {
    for (;;) {
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        // Close-on-exec is set in the same call, so a child spawned by another thread cannot
        // inherit the socket in between. On Linux the new socket does not take over the listener's
        // O_NONBLOCK and starts out blocking.
        const int s = ::accept4(fd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
        if (s >= 0) {
            peerAddress = sa.sin_addr.s_addr;
            return UniqueFd(s);
        }
        // A connection that was reset while it waited is no failure of the listener.
        if (errno != EINTR && errno != ECONNABORTED) return UniqueFd();
    }
}

int ConnectSocket(int fd, uint32_t address, uint16_t port, int wakeFd) {
    // If fcntl fails, its -1 has all bits set and reads as non-blocking; connect then reports the
    // bad descriptor.
    const bool wasBlocking = (::fcntl(fd, F_GETFL) & O_NONBLOCK) == 0;
    if (wasBlocking && !SetSocketBlocking(fd, false)) return errno;
    sockaddr_in sa = Ipv4(address, port);
    int result = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        result = errno;
        // An interrupted connect carries on in the background just like one in progress, so it is
        // waited for and not issued again.
        if (result == EINPROGRESS || result == EINTR) {
            const int ready = WaitFor(fd, POLLOUT, wakeFd, -1);
            if (ready == 2) {
                // The attempt itself is not undone; closing the socket is left to the caller.
                result = ECANCELED;
            } else if (ready < 0) {
                result = errno;
            } else {
                // Being writable only says that the attempt has ended. SO_ERROR tells how: 0 when
                // connected, otherwise an error such as ECONNREFUSED.
                int soError = 0;
                socklen_t len = sizeof soError;
                result = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 ? soError : errno;
            }
        }
    }
    // The caller's mode comes back on success and failure alike; the error is already in result,
    // so this call cannot overwrite it.
    if (wasBlocking) SetSocketBlocking(fd, true);
    return result;
}

// size must be above 0, because a receive of zero bytes returns 0 and would read as Eof.
SocketRead ReceiveSome(int fd, void* buffer, int32_t size, int wakeFd, int timeoutMs) {
    SocketRead r;
    for (;;) {
        const int ready = WaitFor(fd, POLLIN, wakeFd, timeoutMs);
        if (ready == 0) return r;
        if (ready == 2) {
            r.Woken = true;
            return r;
        }
        if (ready < 0) {
            r.Error = errno;
            return r;
        }
        // Readiness can be gone by the time of the call. MSG_DONTWAIT turns that into EAGAIN and
        // another wait, where a blocking receive would no longer notice the wake descriptor.
        const ssize_t n = ::recv(fd, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
        if (n > 0) {
            r.Count = static_cast<int32_t>(n);
            return r;
        }
        if (n == 0) {
            r.Eof = true;
            return r;
        }
        if (errno != EINTR && errno != EAGAIN) {
            r.Error = errno;
            return r;
        }
    }
}

// Count may be less than size when the socket's buffer is nearly full; the caller sends the rest
// with another call.
IoOutcome SendSome(int fd, const void* buffer, int32_t size, int wakeFd) {
    IoOutcome io;
    for (;;) {
        const int ready = WaitFor(fd, POLLOUT, wakeFd, -1);
        if (ready == 2) {
            io.Woken = true;
            return io;
        }
        if (ready < 0) {
            io.Error = errno;
            return io;
        }
        const ssize_t n = ::send(fd, buffer, static_cast<size_t>(size), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            io.Count = static_cast<int32_t>(n);
            return io;
        }
        if (errno != EINTR && errno != EAGAIN) {
            io.Error = errno;
            return io;
        }
    }
}

int32_t ReceiveNow(int fd, void* buffer, int32_t size) {
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
        if (n >= 0 || errno != EINTR) return static_cast<int32_t>(n);
    }
}

int32_t SendNow(int fd, const void* buffer, int32_t size) {
    for (;;) {
        const ssize_t n = ::send(fd, buffer, static_cast<size_t>(size), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0 || errno != EINTR) return static_cast<int32_t>(n);
    }
}

// The descriptor stays open, so its number cannot be reused while another thread is still blocked
// on it; CloseSocket must still follow.
void ShutdownSocket(int fd) {
    ::shutdown(fd, SHUT_RDWR);
}

bool CloseSocket(UniqueFd& fd) {
    // On Linux a close interrupted by a signal has already released the descriptor, so EINTR
    // counts as success. Closing again could hit a number that another thread has just received.
    return fd.Close() || errno == EINTR;
}

int32_t LookupIpv4(const std::string& name, uint32_t& address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type getaddrinfo would list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    switch (rc) {
    case 0:
        break;
    case EAI_NONAME:
        return WSAHOST_NOT_FOUND;
    case EAI_AGAIN:
        return WSATRY_AGAIN;
    case EAI_FAIL:
        return WSANO_RECOVERY;
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
        return NoAddressRecords;
    case EAI_SYSTEM:
        return WsaErrorFromErrno(errno);
    default:
        return WSANO_RECOVERY;
    }
    // Stays the result if the list holds no IPv4 entry; address is then left untouched.
    int32_t result = NoAddressRecords;
    for (addrinfo* a = found; a; a = a->ai_next)
        if (a->ai_family == AF_INET && a->ai_addr) {
            address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
            result = 0;
            break;
        }
    ::freeaddrinfo(found);
    return result;
}

EchoOutcome Echo(uint32_t address, int timeoutMs) {
    const int bySocket = EchoBySocket(address, timeoutMs);
    // An echo that was sent but not answered is final; only -1, no socket at all, leads to the
    // ping program.
    if (bySocket >= 0) return bySocket == 1 ? EchoOutcome::Answered : EchoOutcome::Silent;
    return EchoByProgram(address, timeoutMs);
}

} // namespace plat
