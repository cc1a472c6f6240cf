#pragma once
// The SOCKS4 CONNECT exchange of the outgoing connector.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/base/xBase.h"

// How long a proxy may take to answer: a silent one must not hold an outgoing slot for ever.
constexpr int32_t Socks4ReplyLimitDefaultMs = 60000;
extern std::atomic<int32_t> Socks4ReplyLimitMs;

// The user id sent after the request.
constexpr char Socks4UserId[] = "KELVO";

// VN 4, CD 1, the port (network order), the address (wire order).
std::string Socks4Request(uint32_t address, uint16_t port);

// Collects the 8-byte reply from pieces of any size.
class TSocks4Reply {
public:
    static constexpr size_t Size = 8;

    // Takes what the reply still lacks; returns the bytes taken.
    size_t Feed(const uint8_t* data, size_t size);
    [[nodiscard]] bool Complete() const { return got_ == Size; }
    [[nodiscard]] size_t Missing() const { return Size - got_; }
    // 0 for granted (90 only), else minus the reply code (91, 92, 93 have texts of their own);
    // a code of 0 is a refusal (-91).
    [[nodiscard]] int32_t Result() const;

private:
    uint8_t bytes_[Size] = {};
    size_t got_ = 0;
};

// Asks the proxy on the connected socket for a connection to address and port: 0 when granted,
// minus the reply code when refused (-91 for a code of 0), -91 for a short send, a reply that does not come
// within the limit or a proxy that closes, the socket error of a failed send. Setting wake ends the wait.
int32_t Socks4Connect(int socket, uint32_t address, uint16_t port, const THandle& wake);
