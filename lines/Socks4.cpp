/*
 * Asks a SOCKS4 proxy to connect onward and reports the outcome as one number. Socks4Connect sends
 * the request and the user id as two blocks, then feeds whatever arrives into a fixed-size reply
 * until it is complete, under one deadline.
 */
#include "lines/Socks4.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "lines/WinsockErrors.h"
#include "platform/Sockets.h"

std::atomic<int32_t> Socks4ReplyLimitMs{Socks4ReplyLimitDefaultMs};

namespace {

constexpr uint8_t Socks4Version = 4;
constexpr uint8_t Socks4CmdConnect = 1;
constexpr uint8_t Socks4Granted = 90;

// The whole block, or -91 for a short send and the socket error of a failed one.
int32_t SendBlock(int socket, const std::string& block, const THandle& wake) {
    plat::IoOutcome io =
        plat::SendSome(socket, block.data(), static_cast<int32_t>(block.size()), wake.Descriptor());
    if (io.Error != 0) return plat::WsaErrorFromErrno(io.Error);
    // A wake that cuts the send short also ends up here, as a refusal.
    return io.Count == static_cast<int32_t>(block.size()) ? 0 : SocksRejected;
}

} // namespace

std::string Socks4Request(uint32_t address, uint16_t port) {
    std::string r(8, '\0');
    r[0] = static_cast<char>(Socks4Version);
    r[1] = static_cast<char>(Socks4CmdConnect);
    // High byte first: port 24554 is 0x5FEA and goes out as 5F EA. The address is copied as it
    // stands, so the caller must pass it in network order.
    r[2] = static_cast<char>(port >> 8);
    r[3] = static_cast<char>(port & 0xFF);
    std::memcpy(r.data() + 4, &address, 4);
    return r;
}

size_t TSocks4Reply::Feed(const uint8_t* data, size_t size) {
    // With 5 bytes held and 10 offered, 3 are taken; the cap keeps the copy inside the buffer.
    const size_t take = std::min(size, Size - got_);
    std::memcpy(bytes_ + got_, data, take);
    got_ += take;
    return take;
}

int32_t TSocks4Reply::Result() const {
    if (!Complete()) return SocksRejected;
    if (bytes_[1] == Socks4Granted) return 0;
    // A code of 0 is no grant, and minus it would read as one.
    if (bytes_[1] == 0) return SocksRejected;
    return -static_cast<int32_t>(bytes_[1]);
}

int32_t Socks4Connect(int socket, uint32_t address, uint16_t port, const THandle& wake) {
    if (int32_t rc = SendBlock(socket, Socks4Request(address, port), wake); rc != 0) return rc;
    // The sizeof counts the terminating zero, which the protocol needs to mark the end of the user
    // id.
    if (int32_t rc = SendBlock(socket, std::string(Socks4UserId, sizeof Socks4UserId), wake); rc != 0)
        return rc;
    TSocks4Reply reply;
    // Fixed once for the whole reply, so a proxy that sends single bytes cannot stretch the limit.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(Socks4ReplyLimitMs.load());
    while (!reply.Complete()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return SocksRejected;
        uint8_t buffer[TSocks4Reply::Size];
        // Never more than the reply lacks: what follows it is the target's.
        plat::SocketRead r = plat::ReceiveSome(socket, buffer, static_cast<int32_t>(reply.Missing()),
                                               wake.Descriptor(), static_cast<int>(left.count()));
        if (r.Woken || r.Eof || r.Error != 0) return SocksRejected;
        reply.Feed(buffer, static_cast<size_t>(r.Count));
    }
    return reply.Result();
}
