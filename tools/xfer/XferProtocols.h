#pragma once
// The protocols the harness runs, set up from the command line.

#include <memory>
#include <string>

#include "protocols/Protocol.h"
#include "tools/xfer/XferOptions.h"

// A usage error of the options for the chosen protocol, empty when they fit; checked before the
// port opens.
[[nodiscard]] std::string CheckXferProtocolOptions(const TXferOptions& options);
[[nodiscard]] std::unique_ptr<TBaseProtocol> CreateXferProtocol(const TXferOptions& options, TPort& port);
