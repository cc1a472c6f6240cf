/*
 * Reads and writes the switches kept as values under one registry key, RegSwitchesKey. Numbers and
 * flags go through a handle opened for a single call, texts are read from the store directly, and
 * a reader answers its caller's default when nothing usable is stored. ReadRegSwitches gathers
 * them into a copy that does not follow later changes.
 */
#include "config/ini/RegSwitches.h"

#include <optional>
#include <variant>

#include "core/io/xIo.h"
#include "platform/RegistryStore.h"

namespace {

// A stored 0xFFFFFFFF cannot be told from a failed read, so GetRegInt answers the default for it.
constexpr int32_t MissingDword = -1; // 0xFFFFFFFF, also what a failed read answers

// A key opened for one value and closed again.
class TSwitchKey {
public:
    explicit TSwitchKey(bool create)
        : key_(create ? CreateHklmKey(RegSwitchesKey) : OpenHklmKey(RegSwitchesKey)) {}
    ~TSwitchKey() {
        if (key_ != InvalidHklmKey) CloseHklmKey(key_);
    }
    // The object owns its handle; a copy would close it a second time.
    TSwitchKey(const TSwitchKey&) = delete;
    TSwitchKey& operator=(const TSwitchKey&) = delete;

    THklmKey Get() const { return key_; }
    bool IsOpen() const { return key_ != InvalidHklmKey; }

private:
    THklmKey key_;
};

} // namespace

uint32_t GetRegInt(std::string_view name, uint32_t def) {
    TSwitchKey key(false);
    if (!key.IsOpen()) return def;
    int32_t value = RegReadInt(key.Get(), name);
    return value == MissingDword ? def : static_cast<uint32_t>(value);
}

// Only the low byte counts: a stored 256 (0x100) reads as false, 257 as true.
bool GetRegBool(std::string_view name, bool def) {
    return (GetRegInt(name, def ? 1 : 0) & 0xFF) != 0;
}

std::string GetRegString(std::string_view name, std::string_view def) {
    // Read from the store itself: a longer value is cut here, where the key routines refuse it.
    std::optional<plat::RegistryValue> value = plat::RegistryRead(RegSwitchesKey, name);
    // A value of another type leaves text null and so counts as missing, as an empty text does.
    const std::string* text = value ? std::get_if<std::string>(&*value) : nullptr;
    if (!text || text->empty()) return std::string(def);
    return text->substr(0, MaxRegStringLength);
}

// Creates the key when it is missing; false when it cannot be opened or the write fails.
bool SetRegBool(std::string_view name, uint8_t value) {
    TSwitchKey key(true);
    return key.IsOpen() && RegWriteInt(key.Get(), name, value);
}

std::string GetHelpLng() {
    return GetRegString(RegSwitch::HelpLng, "");
}

bool SetHelpLng(std::string_view code) {
    TSwitchKey key(true);
    return key.IsOpen() && RegWriteStr(key.Get(), RegSwitch::HelpLng, code);
}

TRegSwitches ReadRegSwitches() {
    namespace S = RegSwitch;
    TRegSwitches s;
    s.LogThreadTimes = GetRegBool(S::LogThreadTimes, false);
    s.DisableWinsockTraps = GetRegBool(S::DisableWinsockTraps, false);
    s.OdbcLogging = GetRegBool(S::OdbcLogging, false);
    s.SimpleBSY = GetRegBool(S::SimpleBSY, false);
    s.CloseBWZFile = GetRegBool(S::CloseBWZFile, false);
    s.ForceFaxPage = GetRegBool(S::ForceFaxPage, false);
    s.IncrementArcmail = GetRegBool(S::IncrementArcmail, false);
    s.WinSockVersion = GetRegInt(S::WinSockVersion, 0);
    s.EmsiCr = GetRegString(S::EmsiCr, S::EmsiCrDefault);
    s.HelpLng = GetHelpLng();
    s.AccessLog = GetRegString(S::AccessLog, S::AccessLogDefault);
    s.AgentLog = GetRegString(S::AgentLog, S::AgentLogDefault);
    s.BinaryLog = GetRegString(S::BinaryLog, S::BinaryLogDefault);
    return s;
}
