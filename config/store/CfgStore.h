#pragma once
// config.bin and history.bin: where they live, loading at start-up, saving, and the directories
// of the configuration.

#include <optional>
#include <string>

#include "config/records/CfgContainer.h"
#include "core/base/xBase.h"
#include "core/coll/xColl.h"

struct TCfgDirs {
    std::string Home;
    std::string Config;
    // HomeDir was empty: the home is the default one beside the user's data.
    bool DefaultHome = false;
    // The default home holds no config.bin yet: one is written at exit.
    bool SaveAtExit = false;
    // New values for mailer.ini [Paths] HomeDir and Config, when they are to be written.
    std::optional<std::string> IniHomeDir;
    std::optional<std::string> IniConfig;
};

// The home and config directories from mailer.ini [Paths] Config and HomeDir (nullopt: the key
// is absent). An empty HomeDir takes dataHome, the default home; an empty Config is the home
// directory. No trailing "/" except for the root.
TCfgDirs ResolveCfgDirs(const std::optional<std::string>& iniConfig,
                        const std::optional<std::string>& iniHome, const std::string& programDir,
                        const std::string& dataHome);

// Resolves the directories from mailer.ini (writing back what it settled), then InitConfigDirs.
[[nodiscard]] bool InitConfig();
// Takes the directories, creates the config directory (mode 0700) when it is missing, registers
// the stream classes and creates the empty configuration. False after the error notice "Can't
// access home directory %s": the program cannot go on.
[[nodiscard]] bool InitConfigDirs(const TCfgDirs& dirs);
void RegisterCfgClasses();

// Loads config.bin into the configuration, or, when there is no such file, runs the first-run
// wizard; then AfterLoad and MarkEventsChanged. False when the user gave up at the
// master-password prompt (the program is to end; the file is untouched). A file that exists but
// cannot be read or loaded raises "Failed to load config" and nothing is written.
[[nodiscard]] bool LoadConfig();
// Completes the configuration with defaults for every missing member and converts old layouts.
void AfterLoad(TCfgContainer& cfg);
// Writes config.bin; on failure asks Retry or Cancel. True when written.
bool SaveConfig(HWND owner = 0);
void DoneConfig();

const std::string& GetHomeDir();
const std::string& GetConfigDir();
std::string ConfigFileName();
std::string NodelistFileName();
std::string HistoryFileName();
// A path taken against the home directory unless it is absolute.
std::string ExpandHomePath(const std::string& path);
// "COM%d" of a 0-based port index.
std::string ComPortName(int32_t index);

// mailer.ini values that belong to the configuration. GetLogsDir, GetOutboundDir and
// GetDefaultZone read under the configuration lock.
std::string GetLogsDir();
std::string GetOutboundDir();
uint16_t GetDefaultZone();
void SetIniDefaultZone(uint16_t zone);
// 1 Russian, 0 English; a stored value above 1 reads as 0.
int32_t GetIniLanguage();
void SetIniLanguage(int32_t language);
std::string GetIniHomeDir();
void SetIniHomeDir(const std::string& dir);
std::string GetIniConfigDir();
void SetIniConfigDir(const std::string& dir);

// The input histories of the history boxes (one stored object in history.bin).
TColl* History();
void SetHistory(std::unique_ptr<TColl> history);
// Frees the history, then reads history.bin when it can be opened.
void LoadHistory();
// Writes the history when there is one and frees it.
void SaveHistory();
