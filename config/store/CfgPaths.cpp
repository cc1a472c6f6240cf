/*
 * Reads and changes the mailer.ini settings through the copy in memory: getters read from
 * MemVorIni, and setters hand UpdateMemVorIni a function that changes one field.
 */
#include "config/ini/MemVorIni.h"
#include "config/store/CfgStore.h"

std::string GetLogsDir() {
    TCfgLock lock;
    // The path is copied and expanded while the lock is held; it is released only after the result
    // exists.
    return ExpandHomePath(MemVorIni()->Logs);
}

std::string GetOutboundDir() {
    TCfgLock lock;
    return ExpandHomePath(MemVorIni()->Outbound);
}

uint16_t GetDefaultZone() {
    TCfgLock lock;
    return MemVorIni()->DefaultZone;
}

void SetIniDefaultZone(uint16_t zone) {
    UpdateMemVorIni([zone](TMemVorIni& ini) { ini.DefaultZone = zone; });
}

int32_t GetIniLanguage() {
    uint8_t language = MemVorIni()->Language;
    return language > 1 ? 0 : language;
}

void SetIniLanguage(int32_t language) {
    // Only the low byte is kept: -1 becomes 255, which GetIniLanguage then reads as 0.
    UpdateMemVorIni([language](TMemVorIni& ini) { ini.Language = static_cast<uint8_t>(language); });
}

std::string GetIniHomeDir() {
    return MemVorIni()->HomeDir;
}

void SetIniHomeDir(const std::string& dir) {
    UpdateMemVorIni([&dir](TMemVorIni& ini) { ini.HomeDir = dir; });
}

std::string GetIniConfigDir() {
    return MemVorIni()->Config;
}

void SetIniConfigDir(const std::string& dir) {
    UpdateMemVorIni([&dir](TMemVorIni& ini) { ini.Config = dir; });
}
