#pragma once
// The behaviour switches that start-up reads once from the registry, for the parts that use them.

#include <cstdint>
#include <string>

struct TStartupSwitches {
    bool DisableWinsockTraps = false;
    bool OdbcLogging = false;
    bool SimpleBSY = false;
    bool CloseBWZFile = false;
    bool ForceFaxPage = false;
    bool IncrementArcmail = false;
    uint32_t WinSockVersion = 0;
    // The line end of EMSI packets, its %XX escapes decoded (at most 255 characters).
    std::string EmsiCr = "\r";
};

extern TStartupSwitches StartupSwitches;

// The diagnostic switches, read before anything else starts.
void ReadDiagnosticSwitches();
// The remaining switches, read once the configuration is loaded.
void ReadBehaviourSwitches();
// "EMSI_CR" with its escapes decoded; the stored text itself when it is not a valid escape text.
std::string ReadEmsiCr();
