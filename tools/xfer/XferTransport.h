#pragma once
// The port the harness's session runs on, chosen by the transport options.

#include <memory>
#include <string>

#include "lines/Port.h"
#include "tools/xfer/XferOptions.h"

// Nothing, with error set, when the transport cannot be opened or is not built.
std::unique_ptr<TPort> OpenXferPort(const TXferOptions& options, std::string& error);
// Ends what the transport started beside the port (the TCP/IP daemon); after the port is freed.
void CloseXferTransport();
