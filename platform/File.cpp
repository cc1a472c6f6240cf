/*
 * Opens files by path and unlinks delete-on-close ones when they are closed. Open turns the
 * request into open(2) flags and, for delete-on-close, asks for an flock and remembers the path
 * with its device and inode. Close unlinks only while the path still leads to that inode.
 * TakeOverLeftLock uses the flock and the mark that WriteLockOwnerMark writes to adopt a lock file
 * whose owner is gone. A nonempty unlinkPath_ is what makes a file delete-on-close, so moving from
 * a file or releasing it clears the path.
 */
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

constexpr std::string_view LockOwnerProgram = " kelvo\n";

// Accepts one or more digits and then exactly the suffix: 4711 before it passes, while no digits
// or 47a fail.
bool IsLockOwnerMark(std::string_view content) {
    if (!content.ends_with(LockOwnerProgram)) return false;
    content.remove_suffix(LockOwnerProgram.size());
    return !content.empty() && content.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string_view LastComponent(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

File File::Open(const std::string& path, const FileOpenRequest& request) {
    int flags = OpenFlags(request);
    // Only an open that may create a file checks the name, so a file already on disk under a
    // refused name can still be opened with OpenExisting or TruncateExisting.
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
        // Without a device and inode to compare at closing, the file stays open but is not
        // delete-on-close.
        if (::fstat(file.get(), &st) == 0) {
            // The lock tells a file in use from one that a killed process left behind. A file
            // made new here can only be held for a moment by a process that looks whether it was
            // left behind, so that wait is short; an older one is never waited for.
            ::flock(file.get(), LOCK_EX | (request.Creation == FileCreation::CreateNew ? 0 : LOCK_NB));
            file.unlinkPath_ = path;
            file.device_ = st.st_dev;
            file.inode_ = st.st_ino;
        }
    }
    return file;
}

File File::TakeOverLeftLock(const std::string& path) {
    UniqueFd fd(OpenRaw(path, O_RDWR | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0));
    // The two are compared after the flock is taken: between the open and the lock the file may
    // have been unlinked and another made under its name, and the lock would then be on a file
    // that the path no longer names.
    struct stat opened {};
    struct stat named {};
    // The flock first: a live owner holds it from before its mark was written.
    bool left = fd && ::fstat(fd.get(), &opened) == 0 && S_ISREG(opened.st_mode) &&
                ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
                named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
    if (left) {
        char content[64];
        const ssize_t n = ::pread(fd.get(), content, sizeof content, 0);
        left = n > 0 && IsLockOwnerMark(std::string_view(content, static_cast<size_t>(n)));
    }
    if (!left) {
        SetLastError(ErrorFileExists);
        return File();
    }
    File file(std::move(fd));
    // From here the file is delete-on-close, so if writing the new mark fails, the destructor
    // unlinks it.
    file.unlinkPath_ = path;
    file.device_ = opened.st_dev;
    file.inode_ = opened.st_ino;
    // The mark names the new owner.
    if (::ftruncate(file.get(), 0) != 0 || !WriteLockOwnerMark(file)) return File();
    return file;
}

bool WriteLockOwnerMark(const File& file) {
    // The write at offset 0 does not shorten longer content, which is why TakeOverLeftLock
    // truncates first.
    const std::string mark = std::to_string(::getpid()) + std::string(LockOwnerProgram);
    return ::pwrite(file.get(), mark.data(), mark.size(), 0) == static_cast<ssize_t>(mark.size()) ||
           FailWithErrno();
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
    // The exchange leaves the other path empty for certain, which a plain string move does not
    // promise.
    unlinkPath_ = std::exchange(other.unlinkPath_, std::string());
    device_ = other.device_;
    inode_ = other.inode_;
}

bool File::Close() {
    if (!fd_) return true;
    // The unlink comes before the close: the open descriptor keeps the inode number from being
    // reused, so an equal device and inode prove that the name still means this file.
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

// A delete-on-close file is compared by the identity stored at opening, others by a fresh fstat.
// Because of lstat, a symbolic link that points to the file does not count as naming it.
bool File::IsNamedBy(const std::string& path) const {
    struct stat named {};
    if (!fd_ || ::lstat(path.c_str(), &named) != 0) return false;
    if (!unlinkPath_.empty()) return named.st_dev == device_ && named.st_ino == inode_;
    struct stat opened {};
    return ::fstat(fd_.get(), &opened) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

} // namespace plat
