/*
 * Wraps the POSIX directory calls in Windows-like results, where creating, removing, listing and
 * resolving set a last error on failure. The creating functions share DirectoryState to tell an
 * existing directory from something else in the way. DirSearch holds one open listing from Open to
 * Close, and Next hands out its entries one by one. Names and masks are compared through Fold,
 * which changes ASCII letters only.
 */
#include "platform/DirectoryCalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/Errors.h"

namespace plat {
namespace {

// Makes the parents first: with nothing there yet, a/b/c calls itself for a/b and that for a, and
// then each level makes its own directory. The mode goes to new directories only; existing ones
// keep theirs.
bool MakeDirectoryPath(const std::string& path, mode_t mode) {
    if (path.empty()) {
        SetLastError(ErrorPathNotFound);
        return false;
    }
    if (DirectoryState(path) == 1) return true;
    // Trailing slashes are stepped over before the parent is cut off, so a/b// has the parent a. A
    // path with no parent, or with only the root above it, ends the recursion.
    size_t slash = path.find_last_not_of('/');
    slash = slash == std::string::npos ? std::string::npos : path.rfind('/', slash);
    if (slash != std::string::npos && slash > 0 && !MakeDirectoryPath(path.substr(0, slash), mode))
        return false;
    if (::mkdir(path.c_str(), mode) == 0) return true;
    if (errno != EEXIST) return FailWithErrno();
    // Another process may have made the directory since the first test, and that counts as
    // success.
    if (DirectoryState(path) == 1) return true;
    SetLastError(ErrorAlreadyExists);
    return false;
}

char Fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

int DirectoryState(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return 1;
        SetLastError(ErrorAlreadyExists);
        return -1;
    }
    FailWithErrno();
    // errno is read after FailWithErrno, which must therefore leave it unchanged. The result 0
    // also leaves a last error behind.
    return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
}

bool MakeDirectory(const std::string& path) {
    // Makes one level only; a missing parent is a failure.
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    if (errno != EEXIST) return FailWithErrno();
    if (DirectoryState(path) == 1) return true;
    SetLastError(ErrorAlreadyExists);
    return false;
}

std::string AbsolutePath(std::string_view path) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(path), ec);
    // The path is used as given when the working directory cannot be found. ".." is removed by
    // text alone, so behind a symbolic link the result can differ from that of RealPath.
    std::string text = (ec ? std::filesystem::path(path) : full).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

bool MakeDirectories(const std::string& path) {
    return MakeDirectoryPath(path, 0777);
}

bool CreatePrivateDirectory(const std::string& path) {
    return MakeDirectoryPath(path, 0700);
}

bool RemoveDirectory(const std::string& path) {
    return ::rmdir(path.c_str()) == 0 || FailWithErrno();
}

bool SameNameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

bool MatchesWindowsMask(std::string_view name, std::string_view mask) {
    // "*.*" needs this case because the loop below would demand a dot and reject a name such as
    // "readme".
    if (mask == "*.*" || mask == "*") return true;
    // Greedy matching with one backtrack point for the last "*": linear in practice, never
    // exponential.
    size_t n = 0, m = 0, starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || (mask[m] != '*' && Fold(mask[m]) == Fold(name[n])))) {
            ++n, ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (starMask != std::string_view::npos) {
            // The last star takes one more character and matching resumes behind it. For "*ab" and
            // "aab", b fails against the second a; the star then takes the first a, and "ab" fits
            // the rest.
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

DirSearch::~DirSearch() {
    Close();
}

bool DirSearch::Open(const std::string& dir) {
    Close();
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) errno = ENOTDIR; // a missing directory is a missing path
        return FailWithErrno();
    }
    // On success dir_ owns fd, and closedir closes it. On failure fd is closed by hand, after
    // errno has been recorded.
    dir_ = ::fdopendir(fd);
    if (!dir_) {
        FailWithErrno();
        ::close(fd);
        return false;
    }
    return true;
}

bool DirSearch::Next(DirEntry& entry) {
    if (!dir_) return false;
    for (;;) {
        // readdir returns null both at the end and on an error; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        dirent* d = ::readdir(dir_);
        if (!d) {
            if (errno != 0)
                FailWithErrno();
            else
                SetLastError(ErrorNoMoreFiles);
            return false;
        }
        std::string_view name = d->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // Looked up relative to the open directory, so the entries are still found if the
        // directory is renamed during the listing.
        if (::fstatat(::dirfd(dir_), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        entry.IsSymlink = S_ISLNK(st.st_mode);
        if (entry.IsSymlink && ::fstatat(::dirfd(dir_), d->d_name, &st, 0) != 0) continue;
        entry.Name = d->d_name;
        entry.IsDirectory = S_ISDIR(st.st_mode);
        entry.ReadOnly = (st.st_mode & S_IWUSR) == 0;
        entry.Size = st.st_size;
        entry.WriteTime = st.st_mtim.tv_sec;
        return true;
    }
}

void DirSearch::Close() {
    if (dir_) ::closedir(dir_);
    dir_ = nullptr;
}

std::optional<std::string> FindNameNoCase(const std::string& dir, std::string_view name) {
    std::string base = dir.empty() ? "." : dir;
    std::string exact = base + (base.back() == '/' ? "" : "/") + std::string(name);
    struct stat st {};
    // lstat also finds a link that leads nowhere. An exact match spares the listing and wins over
    // names that differ only in case.
    if (::lstat(exact.c_str(), &st) == 0) return std::string(name);
    DIR* d = ::opendir(base.c_str());
    if (!d) return std::nullopt;
    std::optional<std::string> found;
    while (dirent* e = ::readdir(d))
        if (SameNameNoCase(e->d_name, name)) {
            found = e->d_name;
            break;
        }
    ::closedir(d);
    return found;
}

std::optional<std::string> RealPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        FailWithErrno();
        return std::nullopt;
    }
    std::string result = resolved;
    // realpath was given no buffer and allocated this one with malloc.
    std::free(resolved);
    return result;
}

bool IsPathWithin(std::string_view path, std::string_view dir) {
    // The root already ends in the slash that the general test looks for after dir. That slash
    // keeps /data/in2 out of /data/in, and it means that any other dir must come without a
    // trailing slash.
    if (dir == "/") return !path.empty() && path.front() == '/';
    return path.starts_with(dir) && (path.size() == dir.size() || path[dir.size()] == '/');
}

} // namespace plat
