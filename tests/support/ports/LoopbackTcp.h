#pragma once
// TCP on 127.0.0.1 for the tests that run a protocol against a real peer before the socket port
// exists: a listener on a free port, one accepted connection, an outgoing connection. The
// descriptors go to a descriptor port or to a child's standard input and output.

#include <chrono>
#include <cstdint>

#include "platform/UniqueFd.h"

struct TLoopbackListener {
    plat::UniqueFd Fd;
    uint16_t Port = 0;
};

// Listens on a port the system chose (port 0) or on the given one.
TLoopbackListener ListenLoopback(uint16_t port = 0);
// A free port at the moment of the call, for a peer that must be told its port in advance.
uint16_t FreeLoopbackPort();
// The first connection within the bound; invalid when none came.
plat::UniqueFd AcceptLoopback(const TLoopbackListener& listener,
                              std::chrono::milliseconds bound = std::chrono::seconds(20));
// Connects, retrying while the peer is not listening yet, within the bound; invalid on failure.
plat::UniqueFd ConnectLoopback(uint16_t port, std::chrono::milliseconds bound = std::chrono::seconds(10));
