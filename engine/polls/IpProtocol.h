#pragma once
// Which protocol and port the daemon calls a node's IP way with, from the way's flags.

#include <cstdint>
#include <string>

// BinkP (port 24554, core 4) for BND, BNP, BINKD, BINKP or IBN; raw EMSI (60179, core 2) for
// IFC; telnet (23, core 3) for TCP, IP, TEL, IVM or VMP. A port given with the host (a dotted
// address or a quoted host name) replaces the default. False when no flag names a protocol or
// the host is neither.
bool SelectIpProtocol(const std::string& host, const std::string& flags, int32_t& port, uint8_t& core);
