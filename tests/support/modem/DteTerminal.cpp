/*
 * Talks to a terminal device in raw mode through a non-blocking descriptor. Fill appends what
 * arrives to pending_, and both read functions cut their result off its front, so bytes read too
 * early are kept for the next call.
 */
#include "tests/support/modem/DteTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

TDteTerminal::TDteTerminal(const std::string& path)
    : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK)) {
    termios t{};
    if (!fd_ || ::tcgetattr(fd_.get(), &t) != 0) throw std::runtime_error("cannot open " + path);
    ::cfmakeraw(&t);
    ::tcsetattr(fd_.get(), TCSANOW, &t);
}

void TDteTerminal::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        // The device takes no more bytes for now. The five seconds apply to each wait, not to the
        // whole text.
        pollfd p{fd_.get(), POLLOUT, 0};
        if (::poll(&p, 1, 5000) <= 0) throw std::runtime_error("the modem does not take bytes");
    }
}

bool TDteTerminal::Fill(std::chrono::steady_clock::time_point deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd_.get(), POLLIN, 0};
    // Past the deadline this polls with 0, which still picks up bytes that are already there.
    if (::poll(&p, 1, static_cast<int>(std::max<int64_t>(0, left.count()))) <= 0) return false;
    char buf[4096];
    ssize_t n = ::read(fd_.get(), buf, sizeof buf);
    if (n <= 0) return false;
    pending_.append(buf, static_cast<size_t>(n));
    return true;
}

std::string TDteTerminal::ReadUntil(std::string_view text, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    size_t at;
    // A failed Fill ends the wait only once the deadline has passed. Searching all of pending_
    // finds a text split between two reads.
    while ((at = pending_.find(text)) == std::string::npos)
        if (!Fill(deadline) && std::chrono::steady_clock::now() >= deadline) {
            std::string all;
            all.swap(pending_);
            return all;
        }
    // With "OK\r\nRING" pending and "OK" sought, "OK" is returned and "\r\nRING" stays.
    std::string head = pending_.substr(0, at + text.size());
    pending_.erase(0, at + text.size());
    return head;
}

std::string TDteTerminal::ReadUpTo(size_t n, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // Enough pending bytes are returned without touching the device.
    while (pending_.size() < n)
        if (!Fill(deadline) && std::chrono::steady_clock::now() >= deadline) break;
    std::string head = pending_.substr(0, n);
    pending_.erase(0, head.size());
    return head;
}
