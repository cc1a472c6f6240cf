#pragma once
// The ends kelvo-relay can sit between.

#include <string>
#include <vector>

#include "platform/UniqueFd.h"
#include "tools/relay/Relay.h"

struct TOpenedEnd {
    TRelayEnd End;
    // Descriptors that End refers to, closed with the end, and a link removed by CloseEnd.
    std::vector<plat::UniqueFd> Owned;
    std::string Link;
};

// "stdio", "pty:LINK" (a new pty whose slave LINK names), "tcp:HOST:PORT",
// "tcp-listen:[HOST:]PORT" (waits for one connection) or a device path. False with a text.
bool OpenEnd(const std::string& spec, TOpenedEnd& end, std::string& error);
void CloseEnd(TOpenedEnd& end);
