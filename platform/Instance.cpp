/*
 * Keeps one copy running per user and lets a later copy wake it. RuntimeDir picks and checks a
 * private directory that holds both the lock file and the socket. AcquireInstanceLock comes first,
 * since ListenActivation replaces a leftover socket only while lockHeld is set. A copy that gets
 * HeldElsewhere can call SignalActivation, where the connection itself is the message, and the
 * listening copy takes it with AcceptActivation.
 */
#include "platform/Instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace plat {
namespace {

// Process-wide, because ListenActivation is given no InstanceLock to ask.
std::atomic<bool> lockHeld{false};

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    // Unset and empty look the same to callers, so ChosenRuntimeDir moves on to its next choice
    // for either.
    return value ? value : "";
}

// "/a/b" gives "/a", "/a" gives "/", and a name without a slash gives ".".
std::string ParentOf(const std::string& dir) {
    auto slash = dir.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : dir.substr(0, slash);
}

// mkdtemp makes it 0700 at once; the rename gives it its fixed name, or loses to a copy of ours
// that made it first.
bool MakePrivateDir(const std::string& dir, std::string& why) {
    std::string parent = ParentOf(dir);
    // Makes one level only: if the parent's own parent is missing, this fails.
    if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) {
        why = "Cannot make the directory " + parent + ": " + std::strerror(errno);
        return false;
    }
    std::string temp = parent + "/.kelvo-XXXXXX";
    if (!::mkdtemp(temp.data())) {
        why = "Cannot make a directory in " + parent + ": " + std::strerror(errno);
        return false;
    }
    // Without RENAME_NOREPLACE the rename would silently replace an empty directory already there.
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, dir.c_str(), RENAME_NOREPLACE) != 0) {
        // Saved first, since rmdir may change errno.
        int err = errno;
        ::rmdir(temp.c_str());
        // Losing the race counts as success here; RuntimeDir then has Trusted check whatever
        // stands at dir.
        if (err != EEXIST) {
            why = "Cannot make the directory " + dir + ": " + std::strerror(err);
            return false;
        }
    }
    return true;
}

bool Trusted(const std::string& dir, std::string& why) {
    struct stat st {};
    // With lstat a symbolic link is seen as itself and so fails the directory test below.
    if (::lstat(dir.c_str(), &st) != 0) {
        why = "Cannot use the run-time directory " + dir + ": " + std::strerror(errno);
        return false;
    }
    char mode[8];
    // Mode 0755 prints as "0755" and is refused below, since 0755 & 077 leaves 055.
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    if (!S_ISDIR(st.st_mode))
        why = "The run-time directory " + dir + " is not a directory";
    else if (st.st_uid != ::getuid())
        why = "The run-time directory " + dir + " belongs to another user";
    else if ((st.st_mode & 077) != 0)
        why = "The run-time directory " + dir + " can be used by other users (mode " + mode + ")";
    else
        return true;
    return false;
}

std::string ChosenRuntimeDir(std::string& why) {
    if (std::string own = Env("KELVO_RUNTIME_DIR"); !own.empty()) return own;
    // For uid 1000 and /run/user/1000 this gives /run/user/1000/kelvo-1000.
    if (std::string runtime = Env("XDG_RUNTIME_DIR"); !runtime.empty())
        return runtime + "/kelvo-" + std::to_string(::getuid());
    if (std::string home = Env("HOME"); !home.empty()) return home + "/.cache/kelvo-run";
    why = "Neither XDG_RUNTIME_DIR nor HOME is set: there is no private place for the instance lock";
    return std::string();
}

bool SocketAddress(const std::string& name, sockaddr_un& addr) {
    std::string why;
    std::string dir = RuntimeDir(why);
    if (dir.empty()) return false;
    std::string path = dir + "/" + name + ".sock";
    // The terminating zero must fit too, so a path exactly as long as sun_path is refused.
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

std::string RuntimeDir(std::string& why) {
    std::string dir = ChosenRuntimeDir(why);
    if (dir.empty()) return dir;
    struct stat st {};
    // Only a missing directory is made; any other lstat error is left for Trusted to report. The
    // check also follows a successful make, because another copy may have won the rename.
    if (::lstat(dir.c_str(), &st) != 0 && errno == ENOENT && !MakePrivateDir(dir, why)) return std::string();
    return Trusted(dir, why) ? dir : std::string();
}

InstanceLockResult AcquireInstanceLock(const std::string& name, InstanceLock& lock, std::string& why) {
    // An flock belongs to one opening of the file, so a lock still held here on the same name
    // would make the new attempt report HeldElsewhere.
    lock.Release();
    std::string dir = RuntimeDir(why);
    if (dir.empty()) return InstanceLockResult::Failed;
    std::string path = dir + "/" + name + ".lock";
    // O_CLOEXEC matters for the lock: a program started from here would otherwise inherit the
    // descriptor and keep the lock alive after this process ends.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) {
        why = errno == ELOOP ? "The lock file " + path + " is a symbolic link"
                             : "Cannot open the lock file " + path + ": " + std::strerror(errno);
        return InstanceLockResult::Failed;
    }
    struct stat st {};
    // Checks the open descriptor rather than the path, so the file examined is the one that gets
    // locked.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        why = "The lock file " + path + " is not a plain file of this user";
        return InstanceLockResult::Failed;
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return InstanceLockResult::HeldElsewhere;
        why = "Cannot lock " + path + ": " + std::strerror(errno);
        return InstanceLockResult::Failed;
    }
    // Written only once the lock is held, so a losing copy never overwrites the holder's id.
    // Truncating first keeps digits of a longer old id from staying behind; a failed write does
    // not cost the lock.
    std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd.get(), 0) == 0) [[maybe_unused]]
        auto n = ::write(fd.get(), pid.data(), pid.size());
    lock.fd_ = std::move(fd);
    lockHeld = true;
    return InstanceLockResult::Acquired;
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = std::move(other.fd_);
    }
    return *this;
}

void InstanceLock::Release() {
    // An object that holds nothing, such as one whose lock was moved on, must leave lockHeld
    // alone.
    if (!fd_) return;
    // Closing the descriptor drops the flock. The file itself stays: if it were removed, one copy
    // could lock the old file and another a new one of the same name.
    fd_.reset();
    lockHeld = false;
}

void ReleaseInstanceLock(InstanceLock& lock) {
    lock.Release();
}

bool InstanceLockHeld() {
    return lockHeld;
}

UniqueFd ListenActivation(const std::string& name) {
    sockaddr_un addr;
    if (!SocketAddress(name, addr)) return UniqueFd();
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return fd;
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno != EADDRINUSE || !lockHeld) return UniqueFd();
        // Left behind by a copy that was killed: we hold the lock, so it is ours to replace.
        ::unlink(addr.sun_path);
        if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return UniqueFd();
    }
    if (::listen(fd.get(), 8) != 0) return UniqueFd();
    return fd;
}

bool AcceptActivation(Handle listener) {
    UniqueFd conn(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    if (!conn) return false;
    ucred cred{};
    socklen_t len = sizeof cred;
    // A peer of another uid uses up its connection but gives false.
    return ::getsockopt(conn.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

bool SignalActivation(const std::string& name) {
    sockaddr_un addr;
    if (!SocketAddress(name, addr)) return false;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Succeeds as soon as the connection is queued, without waiting for the other side to accept
    // it.
    return fd && ::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

} // namespace plat
