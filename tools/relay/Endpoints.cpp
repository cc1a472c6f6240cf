/*
 * Turns the text description of a relay end into open descriptors. OpenEnd picks the kind by
 * prefix and leaves sockets and pseudo-terminals to their helpers, which report failure through an
 * error text. Owned keeps the descriptors open while End carries only their numbers, so an end
 * works until CloseEnd empties Owned.
 */
#include "tools/relay/Endpoints.h"

#include <fcntl.h>
#include <netdb.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

bool StartsWith(const std::string& s, const char* prefix) {
    // Searching backwards from position 0 can match only at the start, so the rest of the string
    // is not scanned.
    return s.rfind(prefix, 0) == 0;
}

std::string Errno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// "HOST:PORT" or "PORT"; the host may be empty.
void SplitHostPort(const std::string& text, std::string& host, std::string& port) {
    // The last colon splits, so "::1:5000" gives host "::1" and port "5000".
    auto colon = text.rfind(':');
    host = colon == std::string::npos ? std::string() : text.substr(0, colon);
    port = colon == std::string::npos ? text : text.substr(colon + 1);
}

plat::UniqueFd Socket(const std::string& hostPort, bool listen, std::string& error) {
    std::string host, port;
    SplitHostPort(hostPort, host, port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = listen ? AI_PASSIVE : 0;
    addrinfo* found = nullptr;
    // With no host, a listener passes null, which together with AI_PASSIVE means every local
    // address, while a client connects to 127.0.0.1.
    int rc = ::getaddrinfo(host.empty() ? (listen ? nullptr : "127.0.0.1") : host.c_str(), port.c_str(),
                           &hints, &found);
    if (rc != 0) {
        // getaddrinfo returns its own error codes, so the text comes from gai_strerror and not
        // from errno.
        error = hostPort + ": " + ::gai_strerror(rc);
        return plat::UniqueFd();
    }
    plat::UniqueFd fd(::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, 0));
    int one = 1;
    bool ok = fd.valid();
    if (ok && listen) {
        ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        ok = ::bind(fd.get(), found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd.get(), 1) == 0;
    } else if (ok) {
        ok = ::connect(fd.get(), found->ai_addr, found->ai_addrlen) == 0;
    }
    ::freeaddrinfo(found);
    if (!ok) {
        error = Errno(hostPort);
        return plat::UniqueFd();
    }
    if (!listen) return fd;
    // Blocks until a client connects. The listening socket closes on return, so just this one
    // connection is served.
    plat::UniqueFd peer(::accept4(fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!peer) error = Errno("accept on " + hostPort);
    return peer;
}

bool Pty(const std::string& link, TOpenedEnd& end, std::string& error) {
    plat::UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    char name[128];
    if (!master || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0 ||
        ::ptsname_r(master.get(), name, sizeof name)) {
        error = Errno("pty");
        return false;
    }
    // Held open so that the master does not hang up while no program has the slave yet.
    plat::UniqueFd slave(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    termios t{};
    if (!slave || ::tcgetattr(slave.get(), &t) != 0) {
        error = Errno(name);
        return false;
    }
    ::cfmakeraw(&t);
    ::tcsetattr(slave.get(), TCSANOW, &t);
    ::unlink(link.c_str());
    // symlink fails when the name exists, hence the unlink just before it, which clears a link
    // left by an earlier run.
    if (::symlink(name, link.c_str()) != 0) {
        error = Errno(link);
        return false;
    }
    // The numbers are copied before the moves, because master no longer holds its descriptor
    // afterwards.
    end.End = {master.get(), master.get()};
    end.Owned.push_back(std::move(master));
    end.Owned.push_back(std::move(slave));
    end.Link = link;
    return true;
}

} // namespace

bool OpenEnd(const std::string& spec, TOpenedEnd& end, std::string& error) {
    if (spec == "stdio") {
        // Owned stays empty here, so closing this end leaves standard input and output open.
        end.End = {0, 1};
        return true;
    }
    if (StartsWith(spec, "pty:")) return Pty(spec.substr(4), end, error);
    plat::UniqueFd fd;
    if (StartsWith(spec, "tcp-listen:"))
        fd = Socket(spec.substr(11), true, error);
    else if (StartsWith(spec, "tcp:"))
        fd = Socket(spec.substr(4), false, error);
    else {
        // O_NOCTTY keeps a terminal device from becoming the controlling terminal of the process.
        fd.reset(::open(spec.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (!fd) error = Errno(spec);
    }
    if (!fd) return false;
    end.End = {fd.get(), fd.get()};
    end.Owned.push_back(std::move(fd));
    return true;
}

// End still holds the old numbers afterwards and must not be used. Link is set for a pty alone, so
// other ends remove nothing.
void CloseEnd(TOpenedEnd& end) {
    end.Owned.clear();
    if (!end.Link.empty()) ::unlink(end.Link.c_str());
}
