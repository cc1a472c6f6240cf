#pragma once
// The registry switches that start-up reads once, for the parts that use them.

#include <string>

#include "config/ini/RegSwitches.h"

extern TRegSwitches StartupSwitches;
// The line end of EMSI packets: "EMSI_CR" with its %XX escapes decoded.
extern std::string EmsiLineEnd;

void ReadStartupSwitches();
// The stored text itself when it is not a valid escape text; at most 255 characters.
std::string DecodeEmsiCr(std::string text);
