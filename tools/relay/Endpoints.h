#pragma once
// The ends kelvo-relay can sit between.

#include <string>
#include <vector>

#include "tools/relay/Relay.h"

struct TOpenedEnd {
    TRelayEnd End;
    // Descriptors to close and links to remove when the relay ends.
    std::vector<int> Owned;
    std::string Link;
};

// "stdio", "pty:LINK" (a new pty whose slave LINK names), "tcp:HOST:PORT",
// "tcp-listen:[HOST:]PORT" (waits for one connection) or a device path. False with a text.
bool OpenEnd(const std::string& spec, TOpenedEnd& end, std::string& error);
void CloseEnd(TOpenedEnd& end);
