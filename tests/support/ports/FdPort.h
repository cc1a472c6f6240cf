#pragma once
// Descriptor ports for tests that drive a protocol or the port itself without a serial device.

#include <memory>

#include "lines/DescriptorPort.h"
#include "platform/UniqueFd.h"

using TFdPort = TDescriptorPort;

// A port on one end of a socket pair; the test holds the other end.
struct TSocketPairPort {
    std::unique_ptr<TFdPort> Port;
    plat::UniqueFd Peer;
};
TSocketPairPort MakeSocketPairPort();
