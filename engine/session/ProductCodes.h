#pragma once
// The FTSC product codes: the program name a remote's hello or packet header names.

#include <cstdint>
#include <string>

constexpr uint32_t FtscProductCodeCount = 267;

// The product's name for codes 0-266, else the code in lower-case hex.
[[nodiscard]] std::string FtscProductName(uint32_t code);
