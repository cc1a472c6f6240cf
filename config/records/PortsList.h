#pragma once
// The listening-port lists of the TCP/IP daemon: blank-separated decimal port numbers.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/coll/xColl.h"

constexpr uint32_t MinTcpPort = 1;
constexpr uint32_t MaxTcpPort = 65535;

// Clears ports (when given) and appends every number; an empty text gives none. False at the
// first token that is not a port number of 1..65535; badValue (when given) then holds it.
[[nodiscard]] bool ParsePortsList(TIntArray* ports, std::string_view text, std::string* badValue = nullptr);
