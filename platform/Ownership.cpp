#include "platform/Ownership.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Errors.h"

namespace plat {

DirectorySafety CheckDirectorySafety(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
        FailWithErrno();
        return errno == ENOENT ? DirectorySafety::Missing : DirectorySafety::Unreadable;
    }
    if (!S_ISDIR(st.st_mode)) return DirectorySafety::NotADirectory;
    if (st.st_uid != ::geteuid()) return DirectorySafety::OwnedByOther;
    if ((st.st_mode & S_IWOTH) != 0) return DirectorySafety::WritableByOthers;
    return DirectorySafety::Safe;
}

FileTrust CheckOpenFileTrust(Handle h) {
    struct stat st{};
    if (::fstat(h, &st) != 0) {
        FailWithErrno();
        return FileTrust::Unreadable;
    }
    if (st.st_uid != ::geteuid()) return FileTrust::OwnedByOther;
    if ((st.st_mode & S_IWOTH) != 0) return FileTrust::WritableByOthers;
    return FileTrust::Trusted;
}

bool IsRegularFile(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace plat
