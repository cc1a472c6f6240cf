/*
 * Reads and writes a descriptor with poll deciding when to act and a second descriptor able to end
 * the wait. ReadArrived and WriteWhenReady both wait in WaitDescriptor and turn its result into an
 * IoOutcome. The wake wins over arrived input, but a descriptor ready for output wins over the
 * wake. The wake descriptor is polled here but not read, so it stays set for later calls.
 */
#include "platform/DescriptorIo.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace plat {
namespace {

// 1 descriptor ready, 0 timeout, 2 woken, -1 error. With readyFirst a descriptor that is ready
// wins over the wake.
int WaitDescriptor(int fd, short events, int wakeFd, int timeoutMs, bool readyFirst = false) {
    for (;;) {
        pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
        nfds_t count = wakeFd >= 0 ? 2 : 1;
        int n = ::poll(fds, count, timeoutMs);
        if (n < 0) {
            // The wait restarts with its full timeout, which is exact enough because the callers
            // pass only -1 or 0.
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) return 0;
        bool ready = (fds[0].revents & events) != 0;
        if (count == 2 && (fds[1].revents & POLLIN) && !(readyFirst && ready)) return 2;
        if (fds[0].revents & POLLNVAL) {
            errno = EBADF;
            return -1;
        }
        // A hang-up or error flag also lands here, so that the read or write that follows reports
        // the real cause.
        return 1;
    }
}

ssize_t WriteSome(int fd, const void* buffer, size_t size) {
    ssize_t n = ::send(fd, buffer, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    // The flags of send, no signal and no blocking, exist for sockets only; ENOTSOCK leads devices
    // and pipes to plain write.
    if (n >= 0 || errno != ENOTSOCK) return n;
    return ::write(fd, buffer, size);
}

} // namespace

bool IsDeviceGoneError(int err) {
    return err == EIO || err == ENXIO || err == ENODEV;
}

IoOutcome ReadArrived(int fd, void* buffer, int32_t size, int wakeFd) {
    IoOutcome io;
    auto* bytes = static_cast<uint8_t*>(buffer);
    // Unlimited for the first bytes, then 0. With 10 bytes waiting and a size of 100, the first
    // read returns 10, the next poll finds nothing and Count stays 10.
    int timeout = -1;
    while (io.Count < size) {
        int ready = WaitDescriptor(fd, POLLIN, wakeFd, timeout);
        if (ready == 0) break;
        // Bytes from earlier rounds stay in Count, so Woken or Error can come together with data.
        if (ready == 2) {
            io.Woken = true;
            break;
        }
        if (ready < 0) {
            io.Error = errno;
            break;
        }
        ssize_t n = ::read(fd, bytes + io.Count, static_cast<size_t>(size - io.Count));
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            io.Error = errno;
            break;
        }
        if (n == 0) {
            // Readable yet nothing to read: the other side hung up.
            io.Error = EIO;
            break;
        }
        io.Count += static_cast<int32_t>(n);
        timeout = 0;
    }
    return io;
}

IoOutcome WriteWhenReady(int fd, const void* buffer, int32_t size, int wakeFd) {
    IoOutcome io;
    for (;;) {
        // A block the device takes at once still goes out when the port closes: it may be the
        // session's last word.
        int ready = WaitDescriptor(fd, POLLOUT, wakeFd, -1, true);
        if (ready == 2) {
            io.Woken = true;
            return io;
        }
        if (ready < 0) {
            io.Error = errno;
            return io;
        }
        ssize_t n = WriteSome(fd, buffer, static_cast<size_t>(size));
        if (n >= 0) {
            // Count may be less than size; sending the rest is left to the caller.
            io.Count = static_cast<int32_t>(n);
            return io;
        }
        if (errno != EINTR && errno != EAGAIN) {
            io.Error = errno;
            return io;
        }
    }
}

} // namespace plat
