// The listener side of the connection-flood benchmark (bench/sockflood.py): the TCP/IP daemon
// with one BinkP listener on 127.0.0.1 and a slot limit; every connection handed over is held
// open until the program ends, so that the slots stay taken and every further call gets the busy
// answer. It prints "ready" once it listens and ends when its standard input closes.
//
//     bench_SockFloodServer PORT SLOTS

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "core/threads/Ticks.h"
#include "lines/xSock.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_SockFloodServer PORT SLOTS\n");
        return 2;
    }
    const int32_t port = std::atoi(argv[1]);
    const int32_t slots = std::atoi(argv[2]);
    StartTickThread();
    {
        TIpMessageWindow window;
        std::mutex lock;
        std::vector<std::unique_ptr<TNewIpInLine>> held;
        SetIpIncomingConsumer([&](std::unique_ptr<TNewIpInLine> line) {
            std::lock_guard guard(lock);
            held.push_back(std::move(line));
        });
        TIntArray ports;
        IntArrayAdd(ports, port);
        const uint32_t loopback = 0x0100007F;
        if (!StartupDaemon({}, {}, ports, slots, 0, loopback) || ListenerCount() != 1) return 1;
        std::printf("ready\n");
        std::fflush(stdout);
        char c;
        while (::read(0, &c, 1) > 0) {
        }
        StopDaemonThreads();
        CloseDaemonSockets();
        SetIpIncomingConsumer(nullptr);
        held.clear();
        ShutdownDaemon();
    }
    StopTickThread();
    return 0;
}
