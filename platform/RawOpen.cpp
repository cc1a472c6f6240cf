/*
 * Opens a path with open(2), repeating the call while a signal interrupts it; other failures go to
 * FailWithErrno.
 */
#include "platform/RawOpen.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/Errors.h"

namespace plat {

Handle OpenRaw(const std::string& path, int openFlags, unsigned mode) {
    int fd;
    do fd = ::open(path.c_str(), openFlags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) FailWithErrno();
    return fd;
}

} // namespace plat
