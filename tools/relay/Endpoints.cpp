#include "tools/relay/Endpoints.h"

#include <fcntl.h>
#include <netdb.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// "HOST:PORT" or "PORT"; the host may be empty.
void SplitHostPort(const std::string& text, std::string& host, std::string& port) {
    auto colon = text.rfind(':');
    host = colon == std::string::npos ? std::string() : text.substr(0, colon);
    port = colon == std::string::npos ? text : text.substr(colon + 1);
}

int Socket(const std::string& hostPort, bool listen, std::string& error) {
    std::string host, port;
    SplitHostPort(hostPort, host, port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = listen ? AI_PASSIVE : 0;
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(host.empty() ? (listen ? nullptr : "127.0.0.1") : host.c_str(), port.c_str(), &hints,
                           &found);
    if (rc != 0) {
        error = hostPort + ": " + ::gai_strerror(rc);
        return -1;
    }
    int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, 0);
    int one = 1;
    bool ok = fd >= 0;
    if (ok && listen) {
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        ok = ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, 1) == 0;
    } else if (ok) {
        ok = ::connect(fd, found->ai_addr, found->ai_addrlen) == 0;
    }
    ::freeaddrinfo(found);
    if (!ok) {
        error = Errno(hostPort);
        if (fd >= 0) ::close(fd);
        return -1;
    }
    if (!listen) return fd;
    int peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) error = Errno("accept on " + hostPort);
    ::close(fd);
    return peer;
}

bool Pty(const std::string& link, TOpenedEnd& end, std::string& error) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name)) {
        error = Errno("pty");
        return false;
    }
    // Held open so that the master does not hang up while no program has the slave yet.
    int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    if (slave < 0 || ::tcgetattr(slave, &t) != 0) {
        error = Errno(name);
        return false;
    }
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    ::unlink(link.c_str());
    if (::symlink(name, link.c_str()) != 0) {
        error = Errno(link);
        return false;
    }
    end.End = {master, master};
    end.Owned = {master, slave};
    end.Link = link;
    return true;
}

} // namespace

bool OpenEnd(const std::string& spec, TOpenedEnd& end, std::string& error) {
    if (spec == "stdio") {
        end.End = {0, 1};
        return true;
    }
    if (StartsWith(spec, "pty:")) return Pty(spec.substr(4), end, error);
    int fd = -1;
    if (StartsWith(spec, "tcp-listen:"))
        fd = Socket(spec.substr(11), true, error);
    else if (StartsWith(spec, "tcp:"))
        fd = Socket(spec.substr(4), false, error);
    else if ((fd = ::open(spec.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0)
        error = Errno(spec);
    if (fd < 0) return false;
    end.End = {fd, fd};
    end.Owned = {fd};
    return true;
}

void CloseEnd(TOpenedEnd& end) {
    for (int fd : end.Owned) ::close(fd);
    end.Owned.clear();
    if (!end.Link.empty()) ::unlink(end.Link.c_str());
}
