#include "platform/Instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace plat {
namespace {

std::atomic<bool> lockHeld{false};

bool SocketAddress(const std::string& name, sockaddr_un& addr) {
    std::string path = RuntimeDir() + "/" + name + ".sock";
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

std::string RuntimeDir() {
    std::string dir;
    if (const char* own = std::getenv("KELVO_RUNTIME_DIR"); own && *own) {
        dir = own;
    } else {
        const char* base = std::getenv("XDG_RUNTIME_DIR");
        dir = std::string(base && *base ? base : "/tmp") + "/kelvo-" + std::to_string(::getuid());
    }
    ::mkdir(dir.c_str(), 0700);
    return dir;
}

InstanceLockResult AcquireInstanceLock(const std::string& name, Handle& lockFd) {
    std::string dir = RuntimeDir();
    struct stat st{};
    // Refuse a directory that someone else could write: another user could steal the lock.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        return InstanceLockResult::Failed;
    std::string path = dir + "/" + name + ".lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return InstanceLockResult::Failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        return err == EWOULDBLOCK ? InstanceLockResult::HeldElsewhere : InstanceLockResult::Failed;
    }
    std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) [[maybe_unused]] auto n = ::write(fd, pid.data(), pid.size());
    lockFd = fd;
    lockHeld = true;
    return InstanceLockResult::Acquired;
}

void ReleaseInstanceLock(Handle& lockFd) {
    if (lockFd < 0) return;
    ::close(lockFd);
    lockFd = InvalidHandle;
    lockHeld = false;
}

bool InstanceLockHeld() { return lockHeld; }

Handle ListenActivation(const std::string& name) {
    sockaddr_un addr;
    if (!SocketAddress(name, addr)) return InvalidHandle;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return InvalidHandle;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno != EADDRINUSE || !lockHeld) {
            ::close(fd);
            return InvalidHandle;
        }
        // Left behind by a copy that was killed: we hold the lock, so it is ours to replace.
        ::unlink(addr.sun_path);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return InvalidHandle;
        }
    }
    if (::listen(fd, 8) != 0) {
        ::close(fd);
        return InvalidHandle;
    }
    return fd;
}

bool AcceptActivation(Handle listener) {
    int conn = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) return false;
    ucred cred{};
    socklen_t len = sizeof cred;
    bool ours = ::getsockopt(conn, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
    ::close(conn);
    return ours;
}

bool SignalActivation(const std::string& name) {
    sockaddr_un addr;
    if (!SocketAddress(name, addr)) return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

} // namespace plat
