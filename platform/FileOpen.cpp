#include "platform/FileOpen.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <unordered_map>

#include "platform/Errors.h"

namespace plat {
namespace {

struct DeleteOnClose {
    std::string Path;
    dev_t Device;
    ino_t Inode;
};

std::mutex deleteLock;
std::unordered_map<Handle, DeleteOnClose> deleteOnClose;

int AccessFlags(FileAccess access) {
    switch (access) {
    case FileAccess::Write:
        return O_WRONLY;
    case FileAccess::ReadWrite:
        return O_RDWR;
    case FileAccess::None:
    case FileAccess::Read:
        break;
    }
    return O_RDONLY;
}

int CreationFlags(FileCreation creation) {
    switch (creation) {
    case FileCreation::OpenAlways:
        return O_CREAT;
    case FileCreation::CreateNew:
        return O_CREAT | O_EXCL;
    case FileCreation::CreateAlways:
        return O_CREAT | O_TRUNC;
    case FileCreation::TruncateExisting:
        return O_TRUNC;
    case FileCreation::OpenExisting:
        break;
    }
    return 0;
}

std::string_view LastComponent(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void FillStatus(const struct stat& st, FileStatus& status) {
    status.IsDirectory = S_ISDIR(st.st_mode);
    status.ReadOnly = (st.st_mode & S_IWUSR) == 0;
    status.Size = st.st_size;
    status.WriteTime = st.st_mtim.tv_sec;
}

} // namespace

bool IsValidFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 32 ||
            std::string_view("<>:\"|?*/\\").find(c) != std::string_view::npos)
            return false;
    return true;
}

Handle OpenFile(const std::string& path, const FileOpenRequest& request) {
    int flags = AccessFlags(request.Access) | CreationFlags(request.Creation) | O_CLOEXEC;
    if (request.WriteThrough) flags |= O_DSYNC;
    if ((flags & O_CREAT) && !IsValidFileName(LastComponent(path))) {
        SetLastError(ErrorInvalidName);
        return InvalidHandle;
    }
    int fd;
    do fd = ::open(path.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == EEXIST && request.Creation == FileCreation::CreateNew)
            SetLastError(ErrorFileExists);
        else
            FailWithErrno();
        return InvalidHandle;
    }
    if (request.RandomAccess) ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    if (request.SequentialScan) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (request.DeleteOnClose) {
        struct stat st {};
        ::fstat(fd, &st);
        ::flock(fd, LOCK_EX | LOCK_NB);
        std::lock_guard lock(deleteLock);
        deleteOnClose[fd] = DeleteOnClose{path, st.st_dev, st.st_ino};
    }
    return fd;
}

bool CloseFileHandle(Handle h) {
    std::unique_lock lock(deleteLock);
    auto it = deleteOnClose.find(h);
    if (it != deleteOnClose.end()) {
        struct stat now {};
        if (::stat(it->second.Path.c_str(), &now) == 0 && now.st_dev == it->second.Device &&
            now.st_ino == it->second.Inode)
            ::unlink(it->second.Path.c_str());
        deleteOnClose.erase(it);
    }
    lock.unlock();
    return ::close(h) == 0 || FailWithErrno();
}

bool StatPath(const std::string& path, FileStatus& status) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return FailWithErrno();
    FillStatus(st, status);
    return true;
}

bool StatHandle(Handle h, FileStatus& status) {
    struct stat st {};
    if (::fstat(h, &st) != 0) return FailWithErrno();
    FillStatus(st, status);
    return true;
}

bool SetFileWriteTime(Handle h, int64_t unixSeconds) {
    timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(unixSeconds), 0}};
    return ::futimens(h, times) == 0 || FailWithErrno();
}

} // namespace plat
