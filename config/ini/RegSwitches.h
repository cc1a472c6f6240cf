#pragma once
// The switches kept in the registry, under HKEY_LOCAL_MACHINE RegSwitchesKey. Every call opens
// the key, reads or writes one value and closes it; a missing key or value gives the caller's
// default.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr std::string_view RegSwitchesKey = "SOFTWARE\\Nuv\\KELVO\\CurrentVersion\\IniFile.ini";

// The longest string value read; the rest is cut off.
constexpr size_t MaxRegStringLength = 249;

namespace RegSwitch {

constexpr std::string_view LogThreadTimes = "LogThreadTimes";
constexpr std::string_view DisableWinsockTraps = "DisableWinsockTraps";
constexpr std::string_view OdbcLogging = "ODBC Logging";
constexpr std::string_view SimpleBSY = "SimpleBSY";
constexpr std::string_view CloseBWZFile = "CloseBWZFile";
constexpr std::string_view ForceFaxPage = "ForceFaxPage";
constexpr std::string_view IncrementArcmail = "IncrementArcmail";
constexpr std::string_view WinSockVersion = "WinSockVersion";
constexpr std::string_view EmsiCr = "EMSI_CR";
constexpr std::string_view HelpLng = "HelpLng";
constexpr std::string_view AccessLog = "access_log";
constexpr std::string_view AgentLog = "agent_log";
constexpr std::string_view BinaryLog = "binary_log";

constexpr std::string_view EmsiCrDefault = "%0D";
constexpr std::string_view AccessLogDefault = "access_log";
constexpr std::string_view AgentLogDefault = "agent_log";
constexpr std::string_view BinaryLogDefault = "binary_log";

} // namespace RegSwitch

// The integer value; the default when the key or the value is missing, the value is a string,
// or it holds 0xFFFFFFFF.
uint32_t GetRegInt(std::string_view name, uint32_t def);
// The low byte of GetRegInt, non-zero = on.
bool GetRegBool(std::string_view name, bool def);
// The string value cut at MaxRegStringLength; the default when missing or empty.
std::string GetRegString(std::string_view name, std::string_view def);
// Creates the key when needed and writes the value as an integer.
[[nodiscard]] bool SetRegBool(std::string_view name, uint8_t value);

// The help language code, empty when absent.
std::string GetHelpLng();
// Creates the key when needed and writes HelpLng as a string.
[[nodiscard]] bool SetHelpLng(std::string_view code);

// Every switch of the table with its default. The EMSI line end is the stored text, its %XX
// escapes not yet decoded.
struct TRegSwitches {
    bool LogThreadTimes = false;
    bool DisableWinsockTraps = false;
    bool OdbcLogging = false;
    bool SimpleBSY = false;
    bool CloseBWZFile = false;
    bool ForceFaxPage = false;
    bool IncrementArcmail = false;
    uint32_t WinSockVersion = 0;
    std::string EmsiCr;
    std::string HelpLng;
    std::string AccessLog;
    std::string AgentLog;
    std::string BinaryLog;
};

TRegSwitches ReadRegSwitches();
