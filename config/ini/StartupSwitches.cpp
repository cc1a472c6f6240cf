/*
 * Takes one snapshot of the registry switches into globals; until ReadStartupSwitches runs they
 * hold their built-in defaults, with a carriage return as the EMSI line end.
 */
#include "config/ini/StartupSwitches.h"

#include "core/base/xBase.h"
#include "core/text/xText.h"
#include "core/threads/xThreads.h"

TRegSwitches StartupSwitches;
std::string EmsiLineEnd = "\r";

void ReadStartupSwitches() {
    StartupSwitches = ReadRegSwitches();
    LogThreadTimes = StartupSwitches.LogThreadTimes;
    EmsiLineEnd = DecodeEmsiCr(StartupSwitches.EmsiCr);
}

std::string DecodeEmsiCr(std::string text) {
    if (text.size() > 255) text.resize(255);
    UnescapePercent(text); // a bad escape leaves the text as it stands
    return text;
}
