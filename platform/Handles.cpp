/*
 * Waits with poll until one handle, or all of them, are signalled. Poll only looks, so an
 * auto-reset event must also be read to claim it, and another waiter may get there first. A wait
 * that loses such a race polls again with whatever time is left before one fixed deadline.
 */
#include "platform/Handles.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace plat {
namespace {

bool IsAuto(const WaitHandle& h) {
    return h.kind() == WaitHandle::Kind::AutoEvent;
}

// Takes the signal of an auto-reset event; false when another waiter took it first.
bool Consume(const WaitHandle& h) {
    uint64_t value;
    return ::read(h.Descriptor(), &value, sizeof value) == sizeof value;
}

void Resignal(const WaitHandle& h) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(h.Descriptor(), &one, sizeof one);
}

} // namespace

bool CloseHandle(UniqueFd& fd) {
    return fd.Close();
}

uint32_t WaitForHandles(std::span<const WaitHandle> handles, int64_t timeoutMs, bool all) {
    if (handles.empty()) {
        errno = EINVAL;
        return WaitFailed;
    }
    using Clock = std::chrono::steady_clock;
    // For a negative timeout this deadline is never looked at.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (const WaitHandle& h : handles)
        if (!h.valid()) {
            errno = EBADF;
            return WaitFailed;
        }
    std::vector<pollfd> fds(handles.size());
    for (;;) {
        for (size_t i = 0; i < handles.size(); ++i) fds[i] = pollfd{handles[i].Descriptor(), POLLIN, 0};
        int wait = -1;
        if (timeoutMs >= 0) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // A deadline already past becomes 0, because a negative value would make poll block
            // for ever.
            wait = left < 0 ? 0 : static_cast<int>(left);
        }
        int n = ::poll(fds.data(), fds.size(), wait);
        if (n < 0) {
            // The deadline is absolute, so a signal does not lengthen the wait.
            if (errno == EINTR) continue;
            return WaitFailed;
        }
        for (const pollfd& p : fds)
            if (p.revents & POLLNVAL) {
                errno = EBADF;
                return WaitFailed;
            }
        // Hang-up and error count as signalled: poll reports them unasked and returns at once, so
        // ignoring them would make the loop spin.
        auto ready = [&](size_t i) { return (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0; };
        if (!all) {
            for (size_t i = 0; i < handles.size(); ++i) {
                if (!ready(i)) continue;
                // When handles 0 and 2 are ready but another waiter took 0, the scan goes on and
                // returns index 2.
                if (IsAuto(handles[i]) && !Consume(handles[i])) continue;
                return WaitObject0 + static_cast<uint32_t>(i);
            }
        } else if (n == static_cast<int>(handles.size())) {
            bool allReady = true;
            for (size_t i = 0; i < handles.size(); ++i) allReady = allReady && ready(i);
            if (allReady) {
                // Take every auto-reset event at once; give back what was taken when one is gone.
                std::vector<size_t> taken;
                bool ok = true;
                for (size_t i = 0; i < handles.size() && ok; ++i) {
                    if (!IsAuto(handles[i])) continue;
                    if (Consume(handles[i]))
                        taken.push_back(i);
                    else
                        ok = false;
                }
                if (ok) return WaitObject0;
                // A failed attempt must not swallow signals that other waiters could still use.
                for (size_t i : taken) Resignal(handles[i]);
            }
        }
        // Tested after the poll, so a timeout of 0 still gets one look at the handles.
        if (timeoutMs >= 0 && Clock::now() >= deadline) return WaitTimeout;
        if (all && n > 0) {
            // Some are ready, not all: poll again shortly instead of spinning on the ready ones.
            ::poll(nullptr, 0, 5);
        }
    }
}

} // namespace plat
