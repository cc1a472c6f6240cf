#include "platform/Handles.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace plat {
namespace {

enum class EventKind { Manual, Auto };

std::mutex& EventsLock() {
    static std::mutex m;
    return m;
}
std::unordered_map<int, EventKind>& Events() {
    static std::unordered_map<int, EventKind> events;
    return events;
}

bool KindOf(Handle h, EventKind& kind) {
    std::lock_guard lock(EventsLock());
    auto it = Events().find(h);
    if (it == Events().end()) return false;
    kind = it->second;
    return true;
}

// Takes the signal of an auto-reset event; false when another waiter took it first.
bool Consume(Handle h) {
    uint64_t value;
    return ::read(h, &value, sizeof value) == sizeof value;
}

void Resignal(Handle h) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(h, &one, sizeof one);
}

} // namespace

Handle CreateEventHandle(bool manualReset, bool initialState) {
    int fd = ::eventfd(initialState ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return InvalidHandle;
    std::lock_guard lock(EventsLock());
    Events()[fd] = manualReset ? EventKind::Manual : EventKind::Auto;
    return fd;
}

bool IsEventHandle(Handle h) {
    EventKind kind;
    return KindOf(h, kind);
}

bool SetEventHandle(Handle h) {
    if (!IsEventHandle(h)) {
        errno = EBADF;
        return false;
    }
    uint64_t one = 1;
    // A full counter (EAGAIN) means the event is already signalled.
    return ::write(h, &one, sizeof one) == sizeof one || errno == EAGAIN;
}

bool ResetEventHandle(Handle h) {
    if (!IsEventHandle(h)) {
        errno = EBADF;
        return false;
    }
    uint64_t value;
    if (::read(h, &value, sizeof value) == sizeof value || errno == EAGAIN) return true;
    return false;
}

bool CloseHandle(Handle h) {
    {
        std::lock_guard lock(EventsLock());
        Events().erase(h);
    }
    return ::close(h) == 0;
}

uint32_t WaitForHandles(std::span<const Handle> handles, int64_t timeoutMs, bool all) {
    if (handles.empty()) {
        errno = EINVAL;
        return WaitFailed;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    std::vector<EventKind> kinds(handles.size());
    std::vector<bool> isEvent(handles.size());
    for (size_t i = 0; i < handles.size(); ++i) {
        EventKind kind;
        isEvent[i] = KindOf(handles[i], kind);
        kinds[i] = kind;
    }
    std::vector<pollfd> fds(handles.size());
    for (;;) {
        for (size_t i = 0; i < handles.size(); ++i) fds[i] = pollfd{handles[i], POLLIN, 0};
        int wait = -1;
        if (timeoutMs >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = left < 0 ? 0 : static_cast<int>(left);
        }
        int n = ::poll(fds.data(), fds.size(), wait);
        if (n < 0) {
            if (errno == EINTR) continue;
            return WaitFailed;
        }
        for (const pollfd& p : fds)
            if (p.revents & POLLNVAL) {
                errno = EBADF;
                return WaitFailed;
            }
        auto ready = [&](size_t i) { return (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0; };
        if (!all) {
            for (size_t i = 0; i < handles.size(); ++i) {
                if (!ready(i)) continue;
                if (isEvent[i] && kinds[i] == EventKind::Auto && !Consume(handles[i])) continue;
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
                    if (!isEvent[i] || kinds[i] != EventKind::Auto) continue;
                    if (Consume(handles[i]))
                        taken.push_back(i);
                    else
                        ok = false;
                }
                if (ok) return WaitObject0;
                for (size_t i : taken) Resignal(handles[i]);
            }
        }
        if (timeoutMs >= 0 && Clock::now() >= deadline) return WaitTimeout;
        if (all && n > 0) {
            // Some are ready, not all: poll again shortly instead of spinning on the ready ones.
            ::poll(nullptr, 0, 5);
        }
    }
}

} // namespace plat
