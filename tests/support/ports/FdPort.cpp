/*
 * Makes a connected stream socket pair, gives one end to a descriptor port and leaves the other to
 * the test.
 */
#include "tests/support/ports/FdPort.h"

#include <sys/socket.h>

#include <stdexcept>

TSocketPairPort MakeSocketPairPort() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        throw std::runtime_error("socketpair");
    TSocketPairPort pair;
    pair.Peer = plat::UniqueFd(fds[1]);
    pair.Port = std::make_unique<TFdPort>(plat::UniqueFd(fds[0]));
    return pair;
}
