#pragma once
// An event on an eventfd that owns its descriptor and knows its own kind, so that nothing has to
// look the kind up by number: a closed event's number taken by a pipe or socket stays a pipe or
// socket to every wait.

#include "platform/UniqueFd.h"

namespace plat {

enum class EventReset { Manual, Auto };

class Event {
public:
    Event() = default;
    // An event that is not valid, with errno set, when the system refuses one.
    [[nodiscard]] static Event Create(EventReset kind, bool initialState);

    Event(Event&&) noexcept = default;
    Event& operator=(Event&&) noexcept = default;

    // A manual-reset event stays signalled until reset; an auto-reset one is consumed by the one
    // waiter that returns. False with errno set when it fails (EBADF for no event).
    bool Set() const;
    bool Reset() const;
    // Closes it now; false with errno set when the close fails. The destructor closes silently.
    bool Close();

    [[nodiscard]] bool valid() const { return fd_.valid(); }
    explicit operator bool() const { return valid(); }
    [[nodiscard]] int Descriptor() const { return fd_.get(); }
    [[nodiscard]] EventReset Kind() const { return kind_; }

private:
    Event(UniqueFd fd, EventReset kind) : fd_(std::move(fd)), kind_(kind) {}

    UniqueFd fd_;
    EventReset kind_ = EventReset::Manual;
};

} // namespace plat
