#include "platform/Ownership.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/Errors.h"

namespace plat {

DirectorySafety CheckDirectorySafety(const std::string& path) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) return DirectorySafety::Missing;
    if (!S_ISDIR(st.st_mode)) return DirectorySafety::NotADirectory;
    if (st.st_uid != ::getuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return DirectorySafety::Unsafe;
    return DirectorySafety::Safe;
}

bool IsRegularFile(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace plat
