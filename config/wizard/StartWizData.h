#pragma once
// The answers of the first-run wizard, from which the first configuration is built. The wizard
// sets them on the main thread before the configuration is completed; nothing changes them after.

#include <cstdint>
#include <optional>
#include <string>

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
};

// Empty until the wizard has been finished.
extern std::optional<TStartWizAnswers> StartWizAnswers;
