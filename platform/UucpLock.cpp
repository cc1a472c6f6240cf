/*
 * Claims a device by creating a lock file with our PID in it and gives it up by deleting that
 * file. Take tries CreateLockFile first; when the name is held, it gets the PID from
 * UucpLockOwner, asks ProcessAlive about it and removes a stale file before a second try. The path
 * kept in the object is the sign of ownership: an empty one means there is nothing to release.
 */
#include "platform/UucpLock.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/UniqueFd.h"

namespace plat {
namespace {

// Signal 0 sends nothing and only tests for the process; EPERM means it exists under another user.
// Zero and negative numbers would address process groups, hence the range test first.
bool ProcessAlive(pid_t pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

std::string ErrnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// The lock appears under its final name complete or not at all: written to a name of our own,
// then linked, which fails when another process holds the name.
bool CreateLockFile(const std::string& path, std::string& error) {
    std::string temp = path + ".tmp" + std::to_string(::getpid());
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd) {
        error = ErrnoText("Cannot create the lock file " + temp);
        return false;
    }
    char text[16];
    // Ten columns and a newline make 11 bytes: PID 1234 is written after six blanks.
    int len = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
    bool written = ::write(fd.get(), text, static_cast<size_t>(len)) == len;
    fd.reset();
    int linked = written ? ::link(temp.c_str(), path.c_str()) : -1;
    // Kept because unlink may change errno before it is looked at.
    int linkErrno = errno;
    ::unlink(temp.c_str());
    if (linked == 0) return true;
    errno = linkErrno;
    // EEXIST leaves error empty, which tells Take to look at the holder instead of giving up.
    if (errno != EEXIST) error = ErrnoText("Cannot create the lock file " + path);
    return false;
}

} // namespace

// "serial/port0" becomes "LCK..serial_port0".
std::string UucpLockFileName(const std::string& deviceName) {
    std::string name = deviceName;
    for (char& c : name)
        if (c == '/') c = '_';
    return "LCK.." + name;
}

std::optional<pid_t> UucpLockOwner(const std::string& lockPath) {
    UniqueFd fd(::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    // One zero byte is held back so that strtol meets an end.
    char text[64] = {};
    ssize_t n = ::read(fd.get(), text, sizeof text - 1);
    if (n <= 0) return std::nullopt;
    // HDB locks hold the PID as text; old binary locks hold a 4-byte integer.
    char* end = nullptr;
    long pid = std::strtol(text, &end, 10);
    if (end != text && pid > 0) return static_cast<pid_t>(pid);
    if (n == 4) {
        int32_t binary;
        std::memcpy(&binary, text, sizeof binary);
        if (binary > 0) return static_cast<pid_t>(binary);
    }
    return std::nullopt;
}

std::optional<UucpLock> UucpLock::Take(const std::string& lockDir, const std::string& deviceName,
                                       std::string& error) {
    std::string path = lockDir + "/" + UucpLockFileName(deviceName);
    // Two rounds: the second after removing a stale lock.
    for (int round = 0; round < 2; ++round) {
        error.clear();
        if (CreateLockFile(path, error)) return UucpLock(path);
        if (!error.empty()) return std::nullopt;
        std::optional<pid_t> owner = UucpLockOwner(path);
        if (owner && ProcessAlive(*owner)) {
            error = "Port " + deviceName + " is busy: locked by PID " + std::to_string(*owner) + " (" + path +
                    ")";
            return std::nullopt;
        }
        // With ENOENT the file has gone meanwhile, and the next round can try the name again.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            error = ErrnoText("Cannot remove the stale lock file " + path);
            return std::nullopt;
        }
    }
    error = "Port " + deviceName + " is busy: its lock file " + path + " keeps coming back";
    return std::nullopt;
}

// The emptied path keeps the moved-from object from removing the lock.
UucpLock::UucpLock(UucpLock&& other) noexcept : path_(std::exchange(other.path_, std::string())) {}

UucpLock& UucpLock::operator=(UucpLock&& other) noexcept {
    if (this != &other) {
        Release();
        path_ = std::exchange(other.path_, std::string());
    }
    return *this;
}

UucpLock::~UucpLock() {
    Release();
}

void UucpLock::Release() {
    if (path_.empty()) return;
    // If the file now holds another PID, or none, it is not ours to remove.
    if (UucpLockOwner(path_) == ::getpid()) ::unlink(path_.c_str());
    path_.clear();
}

} // namespace plat
