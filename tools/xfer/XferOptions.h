#pragma once
// The command line of kelvo-xfer.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class TXferTransport { None, Stdio, Tty, Connect, Listen };

struct TXferOptions {
    std::string Protocol;
    TXferTransport Transport = TXferTransport::None;
    std::string TtyPath;
    uint32_t Speed = 0;
    bool IgnoreCarrier = false;
    std::string HostPort;
    bool Niagara = false;
    std::vector<std::string> Send;
    std::string RecvDir;
    std::string PartialDir;
    std::string Addresses;
    std::string Remote;
    std::string Password;
    bool CramRequired = false;
    std::string LinkKey;
    std::optional<bool> Caller;
    std::string LogFile;
    // Seconds without progress; 0: the protocol's own timers.
    uint32_t TimeoutSecs = 0;
};

// nullopt with error set on a usage error.
std::optional<TXferOptions> ParseXferOptions(const std::vector<std::string>& args, std::string& error);
