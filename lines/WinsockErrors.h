#pragma once
// The texts of the socket error numbers that the logs and the daemon view print.

#include <cstdint>
#include <string>

// The SOCKS4 answers: rejected, no identd, identd disagrees.
constexpr int32_t SocksRejected = -91;
constexpr int32_t SocksNoIdentd = -92;
constexpr int32_t SocksIdentMismatch = -93;

// The name of a socket error number, or "SYS%.5d (%s)" with the system's message for a code
// that has no socket name.
std::string WinsockErrorText(int32_t code);

// The socket name and the system's message of an errno value, for the daemon's log lines.
std::string SocketErrorReason(int err);
