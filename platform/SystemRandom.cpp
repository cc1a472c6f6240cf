/*
 * Repeats getrandom until the buffer is full, since one call may return fewer bytes than asked
 * for.
 */
#include "platform/SystemRandom.h"

#include <sys/random.h>

#include <cerrno>

namespace plat {

bool FillSystemRandom(void* buffer, size_t length) {
    auto* at = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        ssize_t got = ::getrandom(at, length, 0);
        if (got < 0) {
            // A signal came before any byte did: ask again.
            if (errno == EINTR) continue;
            return false;
        }
        at += got;
        length -= static_cast<size_t>(got);
    }
    return true;
}

} // namespace plat
