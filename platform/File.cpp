#include "platform/File.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "platform/Errors.h"
#include "platform/RawOpen.h"

namespace plat {
namespace {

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

int OpenFlags(const FileOpenRequest& request) {
    int flags = AccessFlags(request.Access) | CreationFlags(request.Creation) | O_NOCTTY;
    if (request.WriteThrough) flags |= O_DSYNC;
    if (request.Append) flags |= O_APPEND;
    if (request.NoFollow) flags |= O_NOFOLLOW;
    if (request.NonBlocking) flags |= O_NONBLOCK;
    return flags;
}

std::string_view LastComponent(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

File File::Open(const std::string& path, const FileOpenRequest& request) {
    int flags = OpenFlags(request);
    if ((flags & O_CREAT) && !IsValidFileName(LastComponent(path))) {
        SetLastError(ErrorInvalidName);
        return File();
    }
    File file;
    file.fd_.reset(OpenRaw(path, flags, request.Permissions));
    if (!file.fd_) {
        if (LastError() == ErrorAlreadyExists && request.Creation == FileCreation::CreateNew)
            SetLastError(ErrorFileExists);
        return file;
    }
    if (request.RandomAccess) ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_RANDOM);
    if (request.SequentialScan) ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    if (request.DeleteOnClose) {
        struct stat st {};
        if (::fstat(file.get(), &st) == 0) {
            // The lock tells a file in use from one that a killed process left behind.
            ::flock(file.get(), LOCK_EX | LOCK_NB);
            file.unlinkPath_ = path;
            file.device_ = st.st_dev;
            file.inode_ = st.st_ino;
        }
    }
    return file;
}

File::File(File&& other) noexcept {
    TakeFrom(other);
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        (void)Close();
        TakeFrom(other);
    }
    return *this;
}

void File::TakeFrom(File& other) {
    fd_ = std::move(other.fd_);
    unlinkPath_ = std::exchange(other.unlinkPath_, std::string());
    device_ = other.device_;
    inode_ = other.inode_;
}

bool File::Close() {
    if (!fd_) return true;
    if (!unlinkPath_.empty()) {
        struct stat now {};
        if (::stat(unlinkPath_.c_str(), &now) == 0 && now.st_dev == device_ && now.st_ino == inode_)
            ::unlink(unlinkPath_.c_str());
        unlinkPath_.clear();
    }
    return fd_.Close() || FailWithErrno();
}

Handle File::release() {
    unlinkPath_.clear();
    return fd_.release();
}

} // namespace plat
