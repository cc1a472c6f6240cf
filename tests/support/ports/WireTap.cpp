/*
 * Forwards bytes between two descriptors on one thread, which starts in the constructor and is
 * joined in the destructor. Run polls both sides with a 50 ms limit, so it notices the stop and
 * cut flags even on a silent line. What passes is recorded under lock_, while the flags and the
 * byte count are atomics that other threads can read without it.
 */
#include "tests/support/ports/WireTap.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "tests/support/WaitFor.h"

namespace {

// Keeps the first part of the traffic only: the tests look at the session's start.
constexpr size_t KeptBytes = 1 << 20;

bool WriteAll(int fd, const char* data, size_t count) {
    while (count > 0) {
        ssize_t n = ::send(fd, data, count, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

// thread_ is the last member, so the flags, lock and buffers exist before Run touches them.
TWireTap::TWireTap(plat::UniqueFd a, plat::UniqueFd b, uint64_t holdAfter)
    : a_(std::move(a)), b_(std::move(b)), holdAfter_(holdAfter), thread_([this] { Run(); }) {}

TWireTap::~TWireTap() {
    stop_ = true;
    thread_.join();
}

void TWireTap::Run() {
    bool aOpen = true, bOpen = true;
    char buf[65536];
    while (!stop_ && !cut_ && (aOpen || bOpen)) {
        bool readA = aOpen && !held_;
        // poll skips a negative descriptor, which is how a finished or held side is left out.
        pollfd p[2] = {{readA ? a_.get() : -1, POLLIN, 0}, {bOpen ? b_.get() : -1, POLLIN, 0}};
        if (::poll(p, 2, 50) <= 0) continue;
        for (int side = 0; side < 2; ++side) {
            if (!(p[side].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            int from = side == 0 ? a_.get() : b_.get();
            int to = side == 0 ? b_.get() : a_.get();
            size_t want = sizeof buf;
            // Never reads past the hold point: with holdAfter 100000 and 65536 bytes gone, the
            // next read takes at most 34464.
            if (side == 0 && holdAfter_ > 0) want = std::min<uint64_t>(want, holdAfter_ - bytesAtoB_);
            ssize_t n = ::read(from, buf, want);
            // The end of one side is passed on as a half-close, so the other direction can still
            // drain.
            if (n <= 0) {
                ::shutdown(to, SHUT_WR);
                (side == 0 ? aOpen : bOpen) = false;
                continue;
            }
            auto count = static_cast<size_t>(n);
            {
                std::lock_guard guard(lock_);
                std::string& kept = side == 0 ? atob_ : btoa_;
                if (kept.size() < KeptBytes) kept.append(buf, std::min(count, KeptBytes - kept.size()));
            }
            if (!WriteAll(to, buf, count)) (side == 0 ? aOpen : bOpen) = false;
            if (side == 0) {
                bytesAtoB_ += count;
                if (holdAfter_ > 0 && bytesAtoB_ >= holdAfter_) held_ = true;
            }
        }
    }
    a_.reset();
    b_.reset();
    ended_ = true;
}

bool TWireTap::WaitHeld(int seconds) {
    // The wait also ends when the tap does, so held_ decides the result.
    return WaitUntil([this] { return held_.load() || ended_.load(); }, std::chrono::seconds(seconds)) &&
           held_;
}

void TWireTap::Cut() {
    cut_ = true;
    WaitEnd();
}

bool TWireTap::WaitEnd(int seconds) {
    return WaitUntil([this] { return ended_.load(); }, std::chrono::seconds(seconds));
}

std::string TWireTap::AtoB() {
    std::lock_guard guard(lock_);
    return atob_;
}

std::string TWireTap::BtoA() {
    std::lock_guard guard(lock_);
    return btoa_;
}
