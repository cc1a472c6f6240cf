#include "platform/Signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <mutex>

namespace plat {
namespace {

int pipeFds[2] = {-1, -1};

extern "C" void OnTerminationSignal(int) {
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(pipeFds[1], &byte, 1);
}

} // namespace

Handle TerminationRequestHandle() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
        struct sigaction sa {};
        sa.sa_handler = OnTerminationSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
    });
    return pipeFds[0];
}

void IgnoreBrokenPipe() {
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace plat
