#pragma once
// A descriptor port for tests that drive a protocol or the port itself without a serial device,
// with modem lines the test sets and a look at the input queue.

#include <memory>

#include "lines/DescriptorPort.h"
#include "platform/UniqueFd.h"

class TFdPort : public TDescriptorPort {
public:
    explicit TFdPort(plat::UniqueFd fd) : TDescriptorPort(std::move(fd)) {}

    // Modem lines as a modem would show them, for carrier loss and lamp changes.
    void SetModemLines(bool cts, bool dsr, bool dcd, bool ring);
    // Bytes handed over by the input thread that the session has not taken into its front buffer.
    int32_t QueuedBytes();
};

// A port on one end of a socket pair; the test holds the other end.
struct TSocketPairPort {
    std::unique_ptr<TFdPort> Port;
    plat::UniqueFd Peer;
};
TSocketPairPort MakeSocketPairPort();
