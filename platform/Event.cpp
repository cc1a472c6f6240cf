/*
 * Signals through an eventfd counter: nonzero means signalled, Set adds one and Reset reads it
 * back to zero. The descriptor is non-blocking, so neither call waits.
 */
#include "platform/Event.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace plat {

Event Event::Create(EventReset kind, bool initialState) {
    UniqueFd fd(::eventfd(initialState ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!fd) return {};
    return Event(std::move(fd), kind);
}

bool Event::Set() const {
    if (!valid()) {
        errno = EBADF;
        return false;
    }
    uint64_t one = 1;
    // A full counter (EAGAIN) means the event is already signalled.
    return ::write(fd_.get(), &one, sizeof one) == sizeof one || errno == EAGAIN;
}

bool Event::Reset() const {
    if (!valid()) {
        errno = EBADF;
        return false;
    }
    uint64_t value;
    // EAGAIN means the counter was zero already, so resetting an unsignalled event succeeds.
    return ::read(fd_.get(), &value, sizeof value) == sizeof value || errno == EAGAIN;
}

bool Event::Close() {
    int fd = fd_.release();
    return fd < 0 || ::close(fd) == 0;
}

} // namespace plat
