#pragma once
// Host texts of TCP/IP nodes: a dotted IPv4 address ("*" may stand for "."), or a host name in
// double quotes, each optionally followed by a separator and a decimal port. The separator is
// "_" whenever the text holds one, else ":".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The address with its first byte lowest, as it travels on the wire. The address part is read
// as inet_addr reads it (one to four numbers, decimal, octal with a leading 0 or hex with 0x), so
// a plain number counts too. A port given must be decimal and at most 65535; *port is set only
// when the whole text is valid and names one.
std::optional<uint32_t> ParseIpPort(std::string_view text, int32_t* port);
// The host name without its quotes, or empty when the part before the separator is no quoted
// name or a port given is no number; *port is set when a valid port is given.
std::string ParseHostPort(std::string_view text, int32_t* port);

bool IsIpAddress(std::string_view text);
bool IsHostName(std::string_view text);

// "a.b.c.d", the lowest byte first.
std::string IpToStr(uint32_t address);
