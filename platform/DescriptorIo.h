#pragma once
// Reading and writing a descriptor (a serial device, a socket, a pipe) through poll, with a wake
// descriptor (an event) that ends any wait. EINTR and EAGAIN are retried, never reported.

#include <cstdint>

namespace plat {

// The outcome of one read or write: bytes moved, or woken by the wake descriptor, or an error.
struct IoOutcome {
    int32_t Count = 0;
    bool Woken = false;
    int Error = 0; // errno; 0 when none. End of file on a read reads as EIO.
};

// The device is gone (a USB adapter unplugged, the other side of a pty closed): a line error.
bool IsDeviceGoneError(int err);

// Waits for input (or the wake descriptor, -1 for none), then reads what has arrived, up to size
// bytes. It never waits for more once something is there: a reply must not sit in the buffer
// while the read hopes for a pause.
IoOutcome ReadArrived(int fd, void* buffer, int32_t size, int wakeFd);
// Waits until the descriptor takes bytes (or the wake descriptor is readable) and writes what it
// takes of them; a descriptor that takes bytes at once is written even when the wake is set. A socket whose
// peer has gone gives EPIPE, never a signal.
IoOutcome WriteWhenReady(int fd, const void* buffer, int32_t size, int wakeFd);

} // namespace plat
