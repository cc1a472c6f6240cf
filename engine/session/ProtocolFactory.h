#pragma once
// The protocol object of a session.

#include <memory>

#include "lines/Port.h"
#include "protocols/Protocol.h"

// BinkP, FTS-0001, Hydra, ZedZip, ZedZap or DirZap on the port; zmodemFamily tells whether it is
// one of the last three. Any other id is an internal error.
[[nodiscard]] std::unique_ptr<TBaseProtocol> CreateTransferProtocol(TProtocolId id, TPort& port,
                                                                    bool& zmodemFamily);
