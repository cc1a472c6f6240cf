/*
 * Settles where the station's files live, then loads and saves the configuration and the input
 * histories there. InitConfig or InitConfigDirs must come first: they set the directories that the
 * file names are built from, register the stream classes and create the container that LoadConfig
 * fills. DoneConfig drops that container at the end. The configuration is used under TCfgLock,
 * while the directories and the history are plain globals of this module without a lock of their
 * own.
 */
#include "config/store/CfgStore.h"

#include <cstdio>

#include "config/ini/MemVorIni.h"
#include "config/ini/ProgramDir.h"
#include "config/ini/VorIni.h"
#include "config/store/CfgCipher.h"
#include "config/store/CfgFiles.h"
#include "config/store/CfgUi.h"
#include "core/base/xBase.h"
#include "core/io/xIo.h"
#include "core/text/xText.h"
#include "platform/DirectoryCalls.h"
#include "platform/FileMoves.h"
#include "platform/FileOpen.h"
#include "resources/LngIds.h"

namespace {

std::string HomeDir;
std::string ConfigDir;
std::unique_ptr<TColl> GlobalHistory;

} // namespace

// An absent key and an empty one differ. With both keys absent, both directories are the program
// directory and nothing is to be written back. With both empty and dataHome "/data/st/", Home and
// Config become "/data/st", and both Ini values are set.
TCfgDirs ResolveCfgDirs(const std::optional<std::string>& iniConfig,
                        const std::optional<std::string>& iniHome, const std::string& programDir,
                        const std::string& dataHome) {
    TCfgDirs dirs;
    std::string config = iniConfig.value_or(programDir);
    std::string home = iniHome.value_or(programDir);
    if (iniHome && iniHome->empty()) {
        // Never the program directory, which is no place for the station's files. A default home
        // without a configuration yet gets one at exit.
        home = dataHome;
        dirs.DefaultHome = true;
        dirs.SaveAtExit = !plat::RegularFileExists(MakeFullPath(dataHome, "config.bin"));
        dirs.IniHomeDir = home;
    }
    dirs.Home = StripBackslash(home);
    dirs.Config = StripBackslash(config);
    // Tested after Home is final, because an empty Config takes over the finished home directory.
    if (dirs.Config.empty()) {
        dirs.Config = dirs.Home;
        dirs.IniConfig = dirs.Config;
    }
    return dirs;
}

bool InitConfig() {
    std::optional<std::string> iniConfig, iniHome;
    // Without an ini file both values stay nullopt, which ResolveCfgDirs treats like absent keys.
    if (const TVorIni* ini = VorIni()) {
        iniConfig = ini->Read(VorIniKey::Config.Section, VorIniKey::Config.Name);
        iniHome = ini->Read(VorIniKey::HomeDir.Section, VorIniKey::HomeDir.Name);
    }
    TCfgDirs dirs = ResolveCfgDirs(iniConfig, iniHome, StripBackslash(ProgramDirectory()), GetWindowsDir());
    if (dirs.DefaultHome)
        std::fprintf(stderr, "%s: %s\n", ProductName, FormatLng(LngStartDefaultHome, dirs.Home).c_str());
    if (dirs.IniHomeDir) SetIniHomeDir(*dirs.IniHomeDir);
    if (dirs.IniConfig) SetIniConfigDir(*dirs.IniConfig);
    return InitConfigDirs(dirs);
}

bool InitConfigDirs(const TCfgDirs& dirs) {
    HomeDir = dirs.Home;
    ConfigDir = dirs.Config;
    // Only ever sets the mark, so a save already asked for elsewhere is not cancelled.
    if (dirs.SaveAtExit) CfgSaveAtExit = true;
    if (!plat::CreatePrivateDirectory(ConfigDir)) {
        ShowError(FormatLng(LngCantAccessHome, ConfigDir));
        return false;
    }
    // The default home is ours to make; a home named in mailer.ini is the user's.
    if (dirs.DefaultHome && !plat::CreatePrivateDirectory(HomeDir)) {
        ShowError(FormatLng(LngCantAccessHome, HomeDir));
        return false;
    }
    RegisterCfgClasses();
    SetCfg(std::make_unique<TCfgContainer>());
    return true;
}

bool LoadConfig() {
    // Held for the whole load, including the wizard and any prompt that LoadFrom shows.
    TCfgLock lock;
    TCfgContainer& cfg = Cfg();
    std::string name = ConfigFileName();
    TCfgFile file = ReadCfgFile(name);
    switch (file.Status) {
    case TCfgFileStatus::Missing:
        if (CfgUi().RunStartWizard) CfgUi().RunStartWizard();
        break;
    case TCfgFileStatus::Failed:
        // An existing file that cannot be read is no first run: nothing may replace it.
        ShowError(file.Error);
        // Relies on GlobalFail raising: the case has no break, and a return would run on into
        // parsing the bytes.
        GlobalFail("Failed to load config");
    case TCfgFileStatus::Read: {
        TxCustomMemoryStream stream;
        // The stream is given a pointer into file.Bytes, so file must outlive it. Its destructor
        // wipes the bytes on every way out of the function.
        stream.SetPointer(file.Bytes.data(), static_cast<int64_t>(file.Bytes.size()));
        bool loaded = false;
        try {
            loaded = cfg.LoadFrom(stream);
        } catch (const ECfgLoadCancelled&) {
            // Leaves before AfterLoad, so the partly loaded configuration is not filled with
            // defaults.
            return false;
        }
        if (!loaded) GlobalFail("Failed to load config");
        break;
    }
    }
    // Also runs after the wizard, or with no file and no wizard, so a first start gets its
    // defaults here.
    AfterLoad(cfg);
    MarkEventsChanged();
    return true;
}

bool SaveConfig(HWND owner) {
    // Cleared before the attempt, so a save that the user cancels is not tried again at exit on
    // account of this mark.
    CfgSaveAtExit = false;
    for (;;) {
        // A new stream for each attempt: a retry stores the configuration as it is then, with
        // changes made while the box was open.
        TWipedMemoryStream stream;
        {
            // The lock covers only the copy into memory. It is released before the file is written
            // and the box shown, so other threads needn't wait for the disk or the user.
            TCfgLock lock;
            Cfg().Store(stream);
        }
        std::string error;
        if (WriteCfgFile(ConfigFileName(), stream.Bytes(), error)) return true;
        if (!AskWriteRetry(owner, error)) return false;
    }
}

void DoneConfig() {
    TCfgLock lock;
    SetCfg(nullptr);
}

const std::string& GetHomeDir() {
    return HomeDir;
}

const std::string& GetConfigDir() {
    return ConfigDir;
}

std::string ConfigFileName() {
    return MakeFullPath(ConfigDir, "config.bin");
}

std::string NodelistFileName() {
    return MakeFullPath(HomeDir, "nodelist.bin");
}

std::string HistoryFileName() {
    return MakeFullPath(HomeDir, "history.bin");
}

std::string ExpandHomePath(const std::string& path) {
    return ResolvePath(HomeDir, path);
}

std::string ComPortName(int32_t index) {
    // Index 0 gives COM1.
    return Format("COM%d", index + 1);
}

TColl* History() {
    return GlobalHistory.get();
}

void SetHistory(std::unique_ptr<TColl> history) {
    GlobalHistory = std::move(history);
}

namespace {

// The input histories are a convenience: a damaged file starts them empty. The file itself is put
// aside, since the save at exit would otherwise write the new, empty histories over it.
void SetDamagedHistoryAside(const std::string& file) {
    GlobalHistory.reset();
    const std::string kept = file + ".damaged";
    // The notice names both files and appears only when the move succeeded.
    if (plat::MoveReplace(file, kept)) ShowError(FormatLng(LngStartHistoryDamaged, file, kept));
}

} // namespace

void LoadHistory() {
    GlobalHistory.reset();
    const std::string name = HistoryFileName();
    TCfgFile file = ReadCfgFile(name);
    // A missing or unreadable file leaves the history empty and is not moved aside; only contents
    // that were read and rejected are.
    if (file.Status != TCfgFileStatus::Read) return;
    TxCustomMemoryStream stream;
    stream.SetPointer(file.Bytes.data(), static_cast<int64_t>(file.Bytes.size()));
    try {
        std::unique_ptr<TAdvObject> obj = stream.ReadObject();
        if (auto* coll = dynamic_cast<TColl*>(obj.get())) {
            // Ownership passes to GlobalHistory only once the cast has succeeded. An object of
            // another class stays with obj, is freed there, and the file counts as damaged.
            obj.release();
            GlobalHistory.reset(coll);
            return;
        }
    } catch (const EGlobalFailure&) {
    }
    // Reached both after a failed read and after an object of the wrong class.
    SetDamagedHistoryAside(name);
}

void SaveHistory() {
    // With no history the existing file is left as it is.
    if (!GlobalHistory) return;
    TxMemoryStream stream;
    stream.WriteObject(*GlobalHistory);
    std::string error;
    if (!WriteCfgFile(HistoryFileName(), stream.Bytes(), error)) ShowError(error);
    // Freed even when the write failed: the user is told, but there is no retry as in SaveConfig.
    GlobalHistory.reset();
}
