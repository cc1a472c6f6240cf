/*
 * Collects input for tests that expect a known number of bytes, from a descriptor or a port, by
 * polling inside WaitUntil, and gathers a port's line errors.
 */
#include "tests/support/ports/PortReads.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "tests/support/WaitFor.h"

std::string ReadExactly(int fd, size_t n) {
    std::string got;
    char buf[4096];
    WaitUntil([&] {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) == 1) {
            // Asks for no more than is still missing, so later bytes stay in the descriptor for
            // the next call.
            ssize_t r = ::read(fd, buf, std::min(sizeof buf, n - got.size()));
            if (r > 0) got.append(buf, static_cast<size_t>(r));
        }
        return got.size() >= n;
    });
    return got;
}

std::string TakeChars(TPort& port, size_t n) {
    std::string got;
    WaitUntil([&] {
        uint8_t b;
        while (got.size() < n && port.GetChar(b)) got.push_back(static_cast<char>(b));
        return got.size() >= n;
    });
    return got;
}

// ORs the error bits of the listed errors together under the port's lock; an empty list gives 0,
// and the errors stay listed.
uint32_t ComErrorMask(TPort& port) {
    uint32_t mask = 0;
    port.LockComErrors();
    port.ComErrors()->ForEach(
        [&](const TObject* item) { mask |= static_cast<const TComError*>(item)->Errors; });
    port.UnlockComErrors();
    return mask;
}
