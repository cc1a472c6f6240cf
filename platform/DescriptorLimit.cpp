/*
 * Reads and raises the soft limit of open descriptors and works out how many are still free under
 * it. Each function asks the system anew, so a raised limit counts from the next call on.
 */
#include "platform/DescriptorLimit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <climits>

namespace plat {

bool RaiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    if (limit.rlim_cur == limit.rlim_max) return true;
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

int FreeDescriptors() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return INT_MAX;
    DIR* dir = ::opendir("/proc/self/fd");
    // Not even the directory opens: nothing is free.
    if (!dir) return 0;
    // With a limit of 1024 and 11 entries, one of them the listing's own descriptor, 10 are in use
    // and 1014 are free.
    long open = 0;
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.') ++open;
    ::closedir(dir);
    // The directory's own descriptor was counted and is closed again.
    const long free = static_cast<long>(limit.rlim_cur) - (open - 1);
    // More descriptors may be open than a limit lowered later allows; that gives 0, not a negative
    // count.
    return static_cast<int>(std::min<long>(std::max<long>(free, 0), INT_MAX));
}

long DescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return LONG_MAX;
    return static_cast<long>(std::min<rlim_t>(limit.rlim_cur, LONG_MAX));
}

UniqueFd OpenSpareDescriptor() {
    return UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
}

} // namespace plat
