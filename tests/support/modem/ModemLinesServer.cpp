/*
 * Runs the modem's side of a one-byte protocol over a Unix socket: each line state goes out as one
 * byte, and bytes from the port set DTR or choose what its close does to DTR. DTR outlives the
 * connection, while the close behaviour and the last sent state start afresh with each accepted
 * port.
 */
#include "tests/support/modem/ModemLinesServer.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/ModemLineChannel.h"

TModemLinesServer::TModemLinesServer(std::string path) : path_(std::move(path)) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The name must leave room for its final NUL, which the copy below includes.
    if (path_.empty() || path_.size() >= sizeof addr.sun_path)
        throw std::runtime_error("modem lines socket name too long: " + path_);
    std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
    ::unlink(path_.c_str());
    listen_ = plat::UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listen_ || ::bind(listen_.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_.get(), 4) != 0)
        throw std::runtime_error("cannot listen at " + path_ + ": " + std::strerror(errno));
}

TModemLinesServer::~TModemLinesServer() {
    ::unlink(path_.c_str());
}

bool TModemLinesServer::Accept(uint8_t lines) {
    plat::UniqueFd fd(::accept4(listen_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd) return false;
    // The port before goes as it said it would, whatever it sent last.
    if (client_) {
        // Reading first matters: a byte still in the socket may change what Drop does to DTR.
        ReadClient();
        Drop();
    }
    client_ = std::move(fd);
    hangUpOnClose_ = true;
    // No byte equals -1, so the new port gets the lines even when they have not changed.
    lastSent_ = -1;
    SendLines(lines);
    return true;
}

bool TModemLinesServer::ReadClient() {
    const bool before = dtr_;
    uint8_t buf[64];
    for (;;) {
        ssize_t n = ::recv(client_.get(), buf, sizeof buf, MSG_DONTWAIT);
        for (ssize_t i = 0; i < n; ++i) Take(buf[i]);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        // An empty socket just ends the reading; end of file or another error means the port has
        // gone.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) Drop();
        break;
    }
    return dtr_ != before;
}

void TModemLinesServer::SendLines(uint8_t lines) {
    if (!client_ || lastSent_ == lines) return;
    // A byte that could not be sent leaves lastSent_ alone, so the next call tries again.
    if (::send(client_.get(), &lines, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) lastSent_ = lines;
}

void TModemLinesServer::Take(uint8_t b) {
    switch (b) {
    case plat::DtrRaisedByte:
    case plat::DtrDroppedByte:
        dtr_ = b == plat::DtrRaisedByte;
        break;
    case plat::KeepDtrAtCloseByte:
    case plat::DropDtrAtCloseByte:
        hangUpOnClose_ = b == plat::DropDtrAtCloseByte;
        break;
    default:
        break;
    }
}

void TModemLinesServer::Drop() {
    client_.reset();
    if (hangUpOnClose_) dtr_ = false;
}
