/*
 * Lets one thread block in a call and another thread end it. Wait marks itself as waiting under
 * lock_; Interrupt sets a flag, then signals each millisecond until that mark is gone.
 */
#include "platform/ModemLineWait.h"

#include <sys/ioctl.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

namespace plat {

namespace {

// Only interrupts: the handler does nothing, and the call it interrupts is not restarted.
extern "C" void OnWaitInterrupt(int) {}

int InterruptSignal() {
    static const int sig = [] {
        const int s = SIGRTMIN + 2;
        struct sigaction sa {};
        sa.sa_handler = OnWaitInterrupt;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;
        ::sigaction(s, &sa, nullptr);
        return s;
    }();
    return sig;
}

} // namespace

ModemLineWaiter::Outcome ModemLineWaiter::Wait(int fd) {
    return Wait([fd] { return ::ioctl(fd, TIOCMIWAIT, TIOCM_CD | TIOCM_RNG | TIOCM_DSR | TIOCM_CTS); });
}

ModemLineWaiter::Outcome ModemLineWaiter::Wait(const BlockingCall& call) {
    (void)InterruptSignal();
    {
        std::lock_guard guard(lock_);
        waiter_ = ::pthread_self();
        inWait_ = true;
    }
    int result = 0;
    int error = 0;
    // An interrupt set before this test skips the call; one set later finds inWait_ already true
    // and keeps signalling.
    if (!interrupt_.load()) {
        result = call();
        error = errno;
    }
    {
        std::lock_guard guard(lock_);
        inWait_ = false;
    }
    // Uses up the request, so it ends one wait only, and it outranks a line change that came at
    // the same time.
    if (interrupt_.exchange(false)) return Outcome::Interrupted;
    if (result == 0) return Outcome::Changed;
    if (error == EINTR) return Outcome::Interrupted;
    if (error == ENOTTY || error == EINVAL || error == ENOSYS) return Outcome::Unsupported;
    return Outcome::Failed;
}

void ModemLineWaiter::Interrupt() {
    const int sig = InterruptSignal();
    interrupt_ = true;
    for (;;) {
        {
            // Holding the lock while signalling keeps Wait from returning, so waiter_ still names
            // a live thread.
            std::lock_guard guard(lock_);
            if (!inWait_) return;
            ::pthread_kill(waiter_, sig);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace plat
