#include "platform/StoredFiles.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <random>

#include "platform/DirectoryCalls.h"
#include "platform/Errors.h"
#include "platform/File.h"
#include "platform/FileIo.h"
#include "platform/RawOpen.h"

namespace plat {
namespace {

constexpr int TempNameTries = 16;
constexpr std::string_view TempSuffix = ".tmp";

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinPath(const std::string& dir, std::string_view name) {
    return dir == "/" ? "/" + std::string(name) : dir + "/" + std::string(name);
}

bool IsTempNameOf(std::string_view name, std::string_view base) {
    // "." base "." hex digits ".tmp"
    if (name.size() < base.size() + 2 + 1 + TempSuffix.size() || name[0] != '.') return false;
    if (name.substr(1, base.size()) != base || name[1 + base.size()] != '.') return false;
    if (!name.ends_with(TempSuffix)) return false;
    std::string_view digits = name.substr(base.size() + 2, name.size() - base.size() - 2 - TempSuffix.size());
    if (digits.empty()) return false;
    for (char c : digits)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The file a symbolic link names, so that the link stays a link after the replacement.
std::string ResolveTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved)) return resolved;
    return path;
}

// Created 0600 and locked at once, so RemoveStaleTempFiles leaves it alone while it is written.
File CreateTempBeside(const std::string& target, std::string& tempPath) {
    // The name needs only to differ from a neighbour's (the file is created exclusively); seeding
    // once per thread spares a kernel call at every replacement (the partial-receive list is
    // replaced twice for every file a session receives).
    thread_local std::minstd_rand random{std::random_device{}()};
    FileOpenRequest request;
    request.Access = FileAccess::Write;
    request.Creation = FileCreation::CreateNew;
    request.Permissions = 0600;
    for (int i = 0; i < TempNameTries; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, ".%x", static_cast<unsigned>(random()));
        tempPath = JoinPath(DirectoryOf(target), "." + BaseNameOf(target) + name + std::string(TempSuffix));
        File file = File::Open(tempPath, request);
        if (file) {
            ::flock(file.get(), LOCK_EX | LOCK_NB);
            return file;
        }
        if (LastError() != ErrorFileExists) break;
    }
    return File();
}

void SyncDirectory(const std::string& dir) {
    UniqueFd fd(OpenRaw(dir, O_RDONLY | O_DIRECTORY, 0));
    // The rename is done; a directory that cannot be synced loses nothing yet.
    if (fd) ::fsync(fd.get());
}

std::string ErrnoText(int err) {
    return std::strerror(err);
}

template <class Bytes> WholeFileStatus ReadOpened(const File& file, Bytes& bytes, int64_t limit) {
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) {
        FailWithErrno();
        return WholeFileStatus::Failed;
    }
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        FailWithErrno();
        return WholeFileStatus::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        SetLastError(ErrorNotRegularFile);
        return WholeFileStatus::Failed;
    }
    if (st.st_size > limit) {
        SetLastError(ErrorFileTooLarge);
        return WholeFileStatus::Failed;
    }
    // One byte more than the size is asked for, so that a file that has not grown shows it by the
    // same call: a regular file's read comes back short only at its end. The outbound's round
    // reads every node's flow lists, and a second call per list only to see its end cost a fifth
    // of the calls of reading one.
    const size_t size = static_cast<size_t>(st.st_size);
    bytes.resize(size + 1);
    int64_t got = ReadOnce(file.get(), bytes.data(), bytes.size());
    if (got < 0) return WholeFileStatus::Failed;
    if (got > 0 && static_cast<size_t>(got) < size) {
        const int64_t rest =
            ReadHandle(file.get(), bytes.data() + got, bytes.size() - static_cast<size_t>(got));
        if (rest < 0) return WholeFileStatus::Failed;
        got += rest;
    }
    // Fewer bytes or more than the size: the file changed under us.
    if (got != st.st_size) {
        SetLastError(ErrorReadFault);
        return WholeFileStatus::Failed;
    }
    bytes.resize(size);
    return WholeFileStatus::Read;
}

File OpenWhole(const std::string& path, FileAccess access) {
    FileOpenRequest request;
    request.Access = access;
    request.NonBlocking = true;
    return File::Open(path, request);
}

template <class Bytes> WholeFileStatus ReadInto(const std::string& path, Bytes& bytes, int64_t limit) {
    bytes.clear();
    File file = OpenWhole(path, FileAccess::Read);
    if (!file) return LastError() == ErrorFileNotFound ? WholeFileStatus::Missing : WholeFileStatus::Failed;
    return ReadOpened(file, bytes, limit);
}

} // namespace

WholeFileStatus ReadWholeFile(const std::string& path, std::string& bytes, int64_t limit) {
    return ReadInto(path, bytes, limit);
}

WholeFileStatus ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, int64_t limit) {
    return ReadInto(path, bytes, limit);
}

WholeFileStatus ReadStoredFile(const std::string& path, std::string& bytes) {
    RemoveStaleTempFiles(path);
    return ReadInto(path, bytes, StoredFileSizeLimit);
}

WholeFileStatus ReadStoredFile(const std::string& path, std::vector<uint8_t>& bytes) {
    RemoveStaleTempFiles(path);
    return ReadInto(path, bytes, StoredFileSizeLimit);
}

WholeFileStatus MarkBytesInPlace(const std::string& path,
                                 const std::function<std::vector<int64_t>(std::string_view)>& find,
                                 char mark) {
    File file = OpenWhole(path, FileAccess::ReadWrite);
    if (!file) return LastError() == ErrorFileNotFound ? WholeFileStatus::Missing : WholeFileStatus::Failed;
    std::string bytes;
    if (WholeFileStatus read = ReadOpened(file, bytes, StoredFileSizeLimit); read != WholeFileStatus::Read)
        return read;
    for (int64_t offset : find(bytes)) {
        if (offset < 0 || offset >= static_cast<int64_t>(bytes.size())) continue;
        if (::pwrite(file.get(), &mark, 1, offset) != 1) {
            FailWithErrno();
            return WholeFileStatus::Failed;
        }
    }
    return WholeFileStatus::Read;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, ReplaceMode mode,
                           std::string& error, Durability durability) {
    const bool synced = durability == Durability::Synced;
    std::string target = ResolveTarget(path);
    std::string tempPath;
    File temp = CreateTempBeside(target, tempPath);
    if (!temp) {
        error = SystemErrorText(LastError());
        return false;
    }
    mode_t perms = 0600;
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0)
        perms = mode == ReplaceMode::KeepMode ? (old.st_mode & 0777) : (old.st_mode & 0600);
    bool ok = true;
    int err = 0;
    if (::fchmod(temp.get(), perms) != 0 || !WriteHandle(temp.get(), bytes.data(), bytes.size()) ||
        (synced && !SyncHandle(temp.get()))) {
        err = errno;
        ok = false;
    }
    // Renamed while still locked: a cleaner that opened the temporary name can never take it.
    if (ok && ::rename(tempPath.c_str(), target.c_str()) != 0) {
        err = errno;
        ok = false;
    }
    if (!ok) ::unlink(tempPath.c_str());
    if (!temp.Close() && ok) {
        err = errno;
        ok = false;
    }
    if (!ok) {
        error = ErrnoText(err);
        return false;
    }
    if (synced) SyncDirectory(DirectoryOf(target));
    return true;
}

int RemoveStaleTempFiles(const std::string& path) {
    std::string target = ResolveTarget(path);
    std::string dir = DirectoryOf(target), base = BaseNameOf(target);
    DirSearch search;
    if (!search.Open(dir)) return 0;
    int removed = 0;
    DirEntry entry;
    while (search.Next(entry)) {
        if (entry.IsDirectory || !IsTempNameOf(entry.Name, base)) continue;
        std::string name = JoinPath(dir, entry.Name);
        UniqueFd fd(OpenRaw(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0));
        struct stat st {
        }, now{};
        if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue; // a save in progress
        if (::lstat(name.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino &&
            ::unlink(name.c_str()) == 0)
            ++removed;
    }
    return removed;
}

} // namespace plat
