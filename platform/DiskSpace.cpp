/*
 * Turns statvfs block counts into free bytes: 1000 available blocks of 4096 bytes give 4096000.
 */
#include "platform/DiskSpace.h"

#include <sys/statvfs.h>

#include "platform/Errors.h"

namespace plat {

int64_t FreeDiskBytes(const std::string& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) {
        (void)FailWithErrno();
        return -1;
    }
    return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

} // namespace plat
