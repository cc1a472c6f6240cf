#pragma once
// IPv4 stream sockets for the TCP/IP layer: creation, listening, connecting, sending and
// receiving through poll with a wake descriptor, the name look-up and the echo gate. Every
// descriptor is close-on-exec; every send is MSG_NOSIGNAL, so a peer that resets never raises
// SIGPIPE. Errors are errno values; WsaErrorFromErrno gives the numbers the logs print.

#include <cstdint>
#include <string>

#include "platform/DescriptorIo.h"
#include "platform/UniqueFd.h"

namespace plat {

// The socket error numbers of the design, named as it names them.
constexpr int32_t WSAEINTR = 10004;
constexpr int32_t WSAENETUNREACH = 10051;
constexpr int32_t WSAETIMEDOUT = 10060;
constexpr int32_t WSAECONNREFUSED = 10061;
constexpr int32_t WSAEHOSTUNREACH = 10065;
constexpr int32_t WSAECANCELLED = 10103;
constexpr int32_t WSAHOST_NOT_FOUND = 11001;
constexpr int32_t WSATRY_AGAIN = 11002;
constexpr int32_t WSANO_RECOVERY = 11003;
// A name that exists but has no IPv4 address.
constexpr int32_t NoAddressRecords = -199;
// The echo gate could not run: the system refuses an echo socket and no ping program can be run.
constexpr int32_t EchoProgramMissing = -198;

// The socket error number of an errno value; an errno without one is returned as it is, and
// prints as a system error.
int32_t WsaErrorFromErrno(int err);

// An unconnected IPv4 stream socket; not valid with errno set when refused.
UniqueFd NewStreamSocket();
bool SetSocketBlocking(int fd, bool blocking);
// Every small write goes out at once: BinkP waits for an answer per file.
bool SetNoDelay(int fd);
// SO_REUSEADDR, bind to the address (wire order; 0 for any) and port, listen.
bool ListenOn(int fd, uint32_t address, uint16_t port, int backlog);
// The peer's IPv4 address in wire order; false when the socket has none (not connected, not
// IPv4).
bool PeerAddress(int fd, uint32_t& address);
// The port a socket is bound to (0 when unknown).
uint16_t LocalPort(int fd);

// 1 when fd is readable, 2 when the wake descriptor is, 0 on time-out, -1 with errno set.
int WaitReadable(int fd, int wakeFd, int timeoutMs);
// Takes one waiting connection of a non-blocking listener: not valid with errno set (EAGAIN when
// none was waiting). peerAddress is the peer's address in wire order.
UniqueFd AcceptConnection(int fd, uint32_t& peerAddress);

// Connects a socket to address (wire order) and port without blocking the caller beyond a wait
// that the wake descriptor ends: 0 connected, else errno (ECANCELED when woken). The system's own
// connect time-out applies.
int ConnectSocket(int fd, uint32_t address, uint16_t port, int wakeFd);

// A receive: Count bytes; Eof when the peer closed its side; Woken; Error (errno).
struct SocketRead {
    int32_t Count = 0;
    bool Eof = false;
    bool Woken = false;
    int Error = 0;
};
// Waits (at most timeoutMs, -1 for ever) for input or the wake descriptor, then takes what is
// there, at most size bytes. A time-out reads as nothing, with no flag set.
SocketRead ReceiveSome(int fd, void* buffer, int32_t size, int wakeFd, int timeoutMs = -1);
// Waits until the socket takes bytes (or the wake descriptor is readable) and sends what it
// takes of them.
IoOutcome SendSome(int fd, const void* buffer, int32_t size, int wakeFd);
// Takes what has arrived, at most size bytes, never waiting: the count, 0 when the peer closed its
// side, -1 with errno set (EAGAIN when nothing is there).
int32_t ReceiveNow(int fd, void* buffer, int32_t size);
// Sends what the socket takes at once, never waiting; -1 with errno set on failure.
int32_t SendNow(int fd, const void* buffer, int32_t size);
// Ends both directions, so that a thread blocked on the socket wakes.
void ShutdownSocket(int fd);
// Closes the socket now (it is closed either way); false with errno set.
bool CloseSocket(UniqueFd& fd);

// The first IPv4 address of a name, in wire order: 0 on success, else WSAHOST_NOT_FOUND,
// WSATRY_AGAIN, WSANO_RECOVERY, NoAddressRecords or the socket error of a system failure.
int32_t LookupIpv4(const std::string& name, uint32_t& address);

// The outcome of an echo: answered, not answered in time, or not sent at all because the ping
// program is not on the path (or cannot be run).
enum class EchoOutcome { Answered, Silent, ProgramMissing };

// One ICMP echo to the address (wire order), answered within timeoutMs: through an unprivileged
// ICMP datagram socket where the system allows one, else by running "ping -n -c1 -W2".
EchoOutcome Echo(uint32_t address, int timeoutMs);
// The ping program's way alone, which Echo takes where the system refuses the socket.
EchoOutcome EchoByProgram(uint32_t address, int timeoutMs);

} // namespace plat
