/*
 * Moves files by rename, with fallbacks where the file system cannot do it. MoveNoReplace and
 * MoveReplace try a rename first and turn to MoveByCopy only on EXDEV. MoveByCopy fills a
 * temporary file beside the target, which brings the data onto the target's file system, where a
 * rename works again. RenameNoReplace reports through errno alone, so its callers must look at
 * errno before making another call.
 */
#include "platform/FileMoves.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/Errors.h"
#include "platform/FileIo.h"
#include "platform/RawOpen.h"
#include "platform/SecureTempFile.h"

namespace plat {
namespace {

constexpr size_t CopyChunk = 64 * 1024;

// "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".".
std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Within one file system; errno tells why it failed (EXDEV included).
bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // These three mean that the call or its flag is not supported here; others, such as EEXIST or
    // EXDEV, are the real answer and go back to the caller.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    // link fails with EEXIST when the target exists, so test and creation are still one step.
    if (::link(from.c_str(), to.c_str()) == 0) {
        if (::unlink(from.c_str()) == 0) return true;
        // Kept because the unlink that follows may overwrite errno.
        int err = errno;
        (void)::unlink(to.c_str()); // one name again, the source's
        errno = err;
        return false;
    }
    if (errno != EPERM && errno != ENOTSUP) return false;
    // A file system without hard links either: the test and the rename are two steps here.
    if (NameExists(to)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

void SyncDirectoryOf(const std::string& path) {
    UniqueFd dir(OpenRaw(DirectoryOf(path), O_RDONLY | O_DIRECTORY, 0));
    if (!dir) return; // the rename is done; an unsynced directory only delays its durability
    (void)SyncHandle(dir.get());
}

bool CopyContents(Handle src, Handle dst) {
    std::vector<char> buf(CopyChunk);
    for (;;) {
        int64_t got = ReadHandle(src, buf.data(), buf.size());
        if (got < 0) return false;
        if (got == 0) return true;
        if (!WriteHandle(dst, buf.data(), static_cast<size_t>(got))) return false;
    }
}

bool CopyToTemp(Handle src, const struct stat& st, const std::string& to, std::string& tempName) {
    File temp = CreateTempFile(DirectoryOf(to), ".kelvo-move-", tempName);
    if (!temp) return false;
    const Handle dst = temp.get();
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    // The times are set after the contents, since writing moves the modification time, and the
    // sync comes last so that it covers mode and times too.
    bool ok = CopyContents(src, dst) && (::fchmod(dst, st.st_mode & 07777) == 0 || FailWithErrno()) &&
              (::futimens(dst, times) == 0 || FailWithErrno()) && SyncHandle(dst);
    // Closed explicitly because a close can report a failed write, which the destructor would
    // drop.
    if (ok) ok = temp.Close();
    if (!ok) (void)::unlink(tempName.c_str()); // the last error stays that of the failed step
    return ok;
}

} // namespace

bool LinkNew(const std::string& from, const std::string& to) {
    return ::link(from.c_str(), to.c_str()) == 0 || FailWithErrno();
}

bool RemoveFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0 || FailWithErrno();
}

bool NameExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool MoveNoReplace(const std::string& from, const std::string& to) {
    if (RenameNoReplace(from, to)) return true;
    if (errno == EXDEV) return MoveByCopy(from, to, false);
    return FailWithErrno();
}

bool MoveReplace(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    if (errno == EXDEV) return MoveByCopy(from, to, true);
    return FailWithErrno();
}

bool MoveByCopy(const std::string& from, const std::string& to, bool replace) {
    bool ok = false;
    std::string tempName;
    {
        UniqueFd src(OpenRaw(from, O_RDONLY, 0));
        if (!src) return false;
        struct stat st {};
        ok = ::fstat(src.get(), &st) == 0 || FailWithErrno();
        // A directory can be opened for reading too, so the type is tested before the copy.
        if (ok && !S_ISREG(st.st_mode)) {
            SetLastError(ErrorAccessDenied);
            ok = false;
        }
        if (ok) ok = CopyToTemp(src.get(), st, to, tempName);
    }
    if (!ok) return false;
    bool placed = replace ? ::rename(tempName.c_str(), to.c_str()) == 0 : RenameNoReplace(tempName, to);
    if (!placed) {
        // Recorded before the unlink, which may change errno.
        FailWithErrno();
        (void)::unlink(tempName.c_str());
        return false;
    }
    // The new name goes to disk before the old one is removed; in the other order a crash could
    // leave neither.
    SyncDirectoryOf(to);
    (void)::unlink(from.c_str());
    return true;
}

} // namespace plat
