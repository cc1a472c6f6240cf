#pragma once
// Waiting for a change of a serial device's own modem lines (TIOCMIWAIT). The call blocks in the
// kernel and hears no wake event, so another thread ends it with a signal that interrupts it,
// sent again until the waiting thread is out of the call: a signal that came just before the
// call began would otherwise be lost and the wait would last until the next change of a line.

#include <atomic>
#include <functional>
#include <mutex>

#include <pthread.h>

namespace plat {

class ModemLineWaiter {
public:
    enum class Outcome { Changed, Interrupted, Unsupported, Failed };
    // What the wait blocks in: -1 with errno set, as ioctl. Tests give a call of their own.
    using BlockingCall = std::function<int()>;

    // TIOCMIWAIT on fd for DCD, RI, DSR and CTS. Unsupported: the device has no such wait (a
    // pseudo-terminal, a driver without it).
    Outcome Wait(int fd);
    Outcome Wait(const BlockingCall& call);
    // From another thread: ends the wait going on, or else the next one at once.
    void Interrupt();

private:
    std::atomic<bool> interrupt_{false};
    std::mutex lock_;
    bool inWait_ = false;
    pthread_t waiter_{};
};

} // namespace plat
