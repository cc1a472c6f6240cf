#pragma once
// mailer.ini as a file: typed readers and writers of its keys over the private-profile rules.
// The file is read whole by Refresh and written whole by UpdateFile; in between every read and
// write works on the text in memory.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/ini/IniFile.h"
#include "config/ini/VorIniKeys.h"

constexpr std::string_view VorIniDefaultName = "mailer.ini";

struct TVorFidoPollsFlags {
    int32_t Busy = 0;
    int32_t NoC = 0;
    int32_t Fail = 0;
    int32_t Retry = 0;
    int32_t StandOff = 0;
    int32_t TimeDial = 0;
    bool operator==(const TVorFidoPollsFlags&) const = default;
};

// An external tool of the tools menu: [ExtApps] "App%.2d" = command line '|' caption.
struct TExtApp {
    std::string CmdLine;
    std::string Caption;
    bool operator==(const TExtApp&) const = default;
};

constexpr size_t MaxExtApps = 20;
constexpr size_t MaxExtAppText = 255;
constexpr uint16_t DefaultZoneFallback = 2;

class TVorIni : public TIniFile {
public:
    explicit TVorIni(std::string fileName) : fileName_(std::move(fileName)) {}

    // The ini file's name as used (the ini watcher watches this file).
    const std::string& IniFileName() const { return fileName_; }

    // Reads the file afresh; a missing file reads as empty. False with error set when the file
    // exists but cannot be read (the text in memory is then left as it was).
    [[nodiscard]] bool Refresh(std::string& error);
    // Writes the text when it was changed since the last Refresh, replacing the file
    // atomically with mode 0600 or the file's own stricter mode: it holds the remote console
    // password. A file that the user made read-only is left as it is (LeftReadOnly).
    [[nodiscard]] bool UpdateFile(std::string& error);
    bool LeftReadOnly() const { return leftReadOnly_; }

    using TIniFile::ReadBool;
    using TIniFile::ReadInteger;
    using TIniFile::ReadString;
    using TIniFile::WriteBool;
    using TIniFile::WriteInteger;
    using TIniFile::WriteString;

    int32_t ReadInteger(TVorIniKey key, int32_t def) const { return ReadInteger(key.Section, key.Name, def); }
    bool ReadBool(TVorIniKey key, bool def) const { return ReadBool(key.Section, key.Name, def); }
    std::string ReadString(TVorIniKey key, std::string_view def) const {
        return ReadString(key.Section, key.Name, def);
    }
    void WriteInteger(TVorIniKey key, int32_t value) { WriteInteger(key.Section, key.Name, value); }
    void WriteBool(TVorIniKey key, bool value) { WriteBool(key.Section, key.Name, value); }
    void WriteString(TVorIniKey key, std::string_view value) { WriteString(key.Section, key.Name, value); }

    // A colour 0x00BBGGRR kept as six hexadecimal digits ("$" allowed); unreadable gives 0.
    uint32_t ReadColor(TVorIniKey key, std::string_view def) const;
    void WriteColor(TVorIniKey key, uint32_t color);

    // 4096 and above read and written as 2.
    uint16_t ReadDefaultZone() const;
    void WriteDefaultZone(uint16_t zone);

    // Comma-separated integers; a missing or unreadable field gives its fallback.
    std::vector<int32_t> ReadIntList(TVorIniKey key, std::string_view def,
                                     std::span<const int32_t> fallbacks) const;
    void WriteIntList(TVorIniKey key, std::span<const int32_t> values);

    // The six [Polls] counters.
    TVorFidoPollsFlags ReadPollsFlags() const;
    void WritePollsFlags(const TVorFidoPollsFlags& flags);

    // Every key of [ExtApps] in the file's order, at most MaxExtApps.
    std::vector<TExtApp> ReadExtApps() const;
    // Rewrites [ExtApps] as App01, App02, ...
    void WriteExtApps(const std::vector<TExtApp>& apps);

private:
    std::string fileName_;
    bool leftReadOnly_ = false;
};

// Creates the global TVorIni: on fileName when it is not empty and exists, else on mailer.ini
// in the program directory.
void OpenVorIni(std::string_view fileName);
// Frees the global TVorIni.
void CloseVorIni();
// The global TVorIni, or nullptr when none is open.
TVorIni* VorIni();
