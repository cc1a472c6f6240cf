/*
 * Turns termination signals into a readable descriptor, so that ordinary code can wait for them
 * with poll. The handler writes a byte to a pipe, and the byte is not read here: once a request
 * has arrived, later waits return true at once.
 */
#include "platform/Signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <mutex>

namespace plat {
namespace {

int pipeFds[2] = {-1, -1};

// write is among the few calls allowed in a handler. The pipe is non-blocking, so a full one drops
// the byte, but it is readable already.
extern "C" void OnTerminationSignal(int) {
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(pipeFds[1], &byte, 1);
}

} // namespace

Handle TerminationRequestHandle() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The pipe must exist before a handler can write to it. If it cannot be made, the signals
        // keep their former effect and the handle stays -1.
        if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
        struct sigaction sa {};
        sa.sa_handler = OnTerminationSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
    });
    return pipeFds[0];
}

// A timeout of zero or less checks once without waiting.
bool WaitTerminationRequest(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd request{TerminationRequestHandle(), POLLIN, 0};
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const int ready = ::poll(&request, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
        // poll is not resumed after a signal even with SA_RESTART, so the loop waits again for the
        // time that is left.
        if (ready >= 0 || errno != EINTR) return ready > 0;
    }
}

// Writing to a pipe or socket whose reader has gone then fails with EPIPE instead of ending the
// process.
void IgnoreBrokenPipe() {
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace plat
