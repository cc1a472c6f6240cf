/*
 * Plays the port's side of the one-byte modem line protocol over a non-blocking socket. Read
 * drains what has arrived into state_ and fills in the lines from it, while both setters go
 * through SendByte. When Read meets the end of the stream it sets gone_, which is never cleared,
 * and Fd gives -1 from then on.
 */
#include "platform/ModemLineChannel.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

#include "platform/SerialDevice.h"

namespace plat {

std::optional<ModemLineChannel> ModemLineChannel::Connect(const std::string& path, std::string& error) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        error = "Modem lines socket name is empty or too long: " + path;
        return std::nullopt;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd || ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        error = "Cannot reach the modem lines at " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return ModemLineChannel(std::move(fd));
}

void ModemLineChannel::Read(ModemLines& lines) {
    uint8_t rings = 0;
    uint8_t buf[64];
    for (;;) {
        ssize_t n = ::recv(fd_.get(), buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            // If 0x70 and then 0x30 arrive, state_ ends as 0x30 but rings keeps 0x40, so this call
            // reports the ring and the next one does not.
            for (ssize_t i = 0; i < n; ++i) rings |= buf[i];
            state_ = buf[n - 1];
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 is the peer's close and leaves errno unset, so it is tested first.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            state_ = rings = 0;
            gone_ = true;
        }
        break;
    }
    lines.Cts = (state_ & ModemLineBits::Cts) != 0;
    lines.Dsr = (state_ & ModemLineBits::Dsr) != 0;
    lines.Ring = ((state_ | rings) & ModemLineBits::Ring) != 0;
    lines.Dcd = (state_ & ModemLineBits::Dcd) != 0;
}

bool ModemLineChannel::SetDtr(bool raised) {
    return SendByte(raised ? DtrRaisedByte : DtrDroppedByte);
}

bool ModemLineChannel::SetHangUpOnClose(bool on) {
    // The flag changes only after a successful send, so a failure leaves HangsUpOnClose at its old
    // answer.
    if (!SendByte(on ? DropDtrAtCloseByte : KeepDtrAtCloseByte)) return false;
    hangUpOnClose_ = on;
    return true;
}

bool ModemLineChannel::SendByte(uint8_t b) {
    for (;;) {
        // Without MSG_NOSIGNAL a closed peer would raise SIGPIPE, which ends the process by
        // default.
        ssize_t n = ::send(fd_.get(), &b, 1, MSG_NOSIGNAL);
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) continue;
        // A modem that is switched off takes DTR as a real one would: nothing happens.
        if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) return true;
        // The modem reads its socket all the time; a full buffer means it has hung.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) errno = EIO;
        return false;
    }
}

} // namespace plat
