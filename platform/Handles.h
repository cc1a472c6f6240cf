#pragma once
// Waits over events, processes and readable descriptors. A wait takes non-owning references
// that carry what each one is, so the wait never has to guess from the number.

#include <cstdint>
#include <span>

#include "platform/Event.h"
#include "platform/Spawn.h"
#include "platform/UniqueFd.h"

namespace plat {

using Handle = int;
constexpr Handle InvalidHandle = -1;

constexpr uint32_t WaitObject0 = 0;
constexpr uint32_t WaitTimeout = 258;
constexpr uint32_t WaitFailed = 0xFFFFFFFF;
constexpr int64_t Infinite = -1;

class WaitHandle {
public:
    enum class Kind { Readable, ManualEvent, AutoEvent, Process };

    WaitHandle() = default;
    // Implicit, so that a wait reads as a list of the things waited for.
    WaitHandle(const Event& event)
        : fd_(event.Descriptor()),
          kind_(event.Kind() == EventReset::Auto ? Kind::AutoEvent : Kind::ManualEvent) {}
    WaitHandle(const Process& process) : fd_(process.Descriptor()), kind_(Kind::Process) {}
    WaitHandle(const UniqueFd& fd) : fd_(fd.get()) {}
    // A descriptor owned elsewhere (a socket, a serial port) that counts as signalled when readable.
    [[nodiscard]] static WaitHandle Readable(int fd) {
        WaitHandle h;
        h.fd_ = fd;
        return h;
    }

    [[nodiscard]] int Descriptor() const { return fd_; }
    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] bool valid() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    Kind kind_ = Kind::Readable;
};

// Closes an owned descriptor now, for a caller that reports a failed close; false with errno set.
bool CloseHandle(UniqueFd& fd);

// Waits until one handle (or, with all, every handle) is signalled. Returns WaitObject0 + the
// lowest signalled index, WaitTimeout, or WaitFailed with errno set (EBADF for a handle that is
// not valid). A negative timeout waits for ever. An auto-reset event is consumed by the wait
// that returns it; a readable descriptor is never read.
uint32_t WaitForHandles(std::span<const WaitHandle> handles, int64_t timeoutMs, bool all);

} // namespace plat
