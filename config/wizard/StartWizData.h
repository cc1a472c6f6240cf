#pragma once
// The answers of the first-run wizard, from which the first configuration is built. The wizard
// sets them on the main thread before the configuration is completed; nothing changes them after.

#include <cstdint>
#include <optional>
#include <string>

#include "config/imports/ImportRecs.h"

struct TSartWizDialProps {
    std::string AreaCode;
    std::string LocalPrefix;
    std::string LongDistancePrefix;
    uint8_t ComPort = 1; // 0 = COM1
    bool ToneDial = false;
    bool SetRestriction = false;
};

struct TStartWizAnswers {
    // Only when the wizard was finished with dial-up chosen.
    std::optional<TSartWizDialProps> DialProps;
    // The wizard was finished with TCP/IP chosen.
    bool TcpIp = false;
    // The station as the user named it; an empty field keeps the sample value.
    std::string StationName;
    std::string Addresses;
    std::string Sysop;
    std::string Location;
    // The daemon's BinkP port (an imported binkd.cfg's "iport"); empty keeps the default.
    std::string BinkpPort;
    // Nodes, passwords and overrides read from another mailer's configuration.
    TImportRecs Imported;
};

// Empty until the wizard has been finished.
extern std::optional<TStartWizAnswers> StartWizAnswers;
