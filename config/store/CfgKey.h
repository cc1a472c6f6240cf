#pragma once
// The master key of config.bin.

#include <array>
#include <cstddef>
#include <cstdint>

constexpr size_t CfgKeySize = 8;
using TCfgKey = std::array<uint8_t, CfgKeySize>;
