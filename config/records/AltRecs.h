#pragma once
// altcfg.bin: the flag-file commands, the station banner file name and two legacy tables, in a
// container of their own with their own lock and save-at-exit flag. Never enciphered.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "config/records/Elements.h"
#include "core/base/xBase.h"
#include "core/coll/xColl.h"

// Flag file names, relative to the flags directory unless absolute.
class TFlagsCollA : public TStringColl {
protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TFlagsCollA>(); }
};

// The command of the flag file in the same row.
class TFlagsCollB : public TStringColl {
protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TFlagsCollB>(); }
};

// Legacy captions, kept with the file and read by nothing.
class TExtAppCollA : public TStringColl {
protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TExtAppCollA>(); }
};

// Legacy commands, kept with the file and read by nothing.
class TExtAppCollB : public TStringColl {
protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TExtAppCollB>(); }
};

// An element that holds one file name.
class TAltFileRec : public TElement {
public:
    std::string FileName;

    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
    std::string Name() const override { return FileName; }
    void SetDefault() override { FileName.clear(); }
};

// The text file whose lines form the dial-up station banner when [Main] ExtBanner is set.
class TAltStationRec : public TAltFileRec {
public:
    std::unique_ptr<TAdvCpObject> Copy() const override { return std::make_unique<TAltStationRec>(*this); }
};

// A legacy file name, kept with the file and read by nothing.
class TAltPWDFile : public TAltFileRec {
public:
    std::unique_ptr<TAdvCpObject> Copy() const override { return std::make_unique<TAltPWDFile>(*this); }
};

class TAltStarter : public TAdvObject {
public:
    void Load(TxStream& stream) override;
    void Store(TxStream&) const override {}
};

class TAltTerminator : public TAdvObject {
public:
    void Load(TxStream& stream) override;
    void Store(TxStream&) const override {}
};

class TAltCfgContainer {
public:
    std::unique_ptr<TFlagsCollA> FlagsA;
    std::unique_ptr<TFlagsCollB> FlagsB;
    std::unique_ptr<TExtAppCollA> ExtAppA;
    std::unique_ptr<TExtAppCollB> ExtAppB;
    std::unique_ptr<TAltStationRec> Station;
    std::unique_ptr<TAltPWDFile> PwdFile;

    // Puts a loaded record into its slot; a filled slot is an internal error.
    void Place(std::unique_ptr<TAdvObject> obj);
    // True when the stream began with a starter and reached the terminator.
    [[nodiscard]] bool LoadFrom(TxStream& stream);
    // Every member in the file's order between starter and terminator.
    void Store(TxStream& stream) const;
    void CreateMissing();

    // Every slot in the file's order.
    template <typename F> static void ForEachSlotMember(F&& f) {
        f(&TAltCfgContainer::FlagsA);
        f(&TAltCfgContainer::FlagsB);
        f(&TAltCfgContainer::Station);
        f(&TAltCfgContainer::ExtAppA);
        f(&TAltCfgContainer::ExtAppB);
        f(&TAltCfgContainer::PwdFile);
    }
};

// The altcfg directory from mailer.ini [Paths] Config and HomeDir (the values in memory): the
// first that is not empty, else dataHome when it holds altcfg.bin, else the program directory
// (then saved at exit). IniConfig is the value to store as [Paths] Config when it changes.
struct TAltCfgDir {
    std::string Dir;
    bool SaveAtExit = false;
    std::optional<std::string> IniConfig;
};
TAltCfgDir ResolveAltCfgDir(const std::string& iniConfig, const std::string& iniHome,
                            const std::string& programDir, const std::string& dataHome);

// Resolves the directory from mailer.ini, then InitAltConfigDir.
[[nodiscard]] bool InitAltConfig();
// Creates the directory (mode 0700) when missing, registers the classes, makes the empty
// container. False after the error notice "Can't access home directory %s".
[[nodiscard]] bool InitAltConfigDir(const TAltCfgDir& dir);
void RegisterAltCfgClasses();
// Reads altcfg.bin when it exists, then creates the missing members empty. A file that exists
// but cannot be read or loaded raises "Failed to load altconfig".
void LoadAltConfig();
// Writes altcfg.bin; on failure asks Retry or Cancel. True when written.
bool SaveAltConfig(HWND owner = 0);
void DoneAltConfig();
std::string AltConfigFileName();

// The alt-config lock, re-entrant; a stray AltCfgLeave raises "Unexpected AltCfgLeave!".
void AltCfgEnter();
void AltCfgLeave();

class TAltCfgLock {
public:
    TAltCfgLock() { AltCfgEnter(); }
    ~TAltCfgLock() { AltCfgLeave(); }
    TAltCfgLock(const TAltCfgLock&) = delete;
    TAltCfgLock& operator=(const TAltCfgLock&) = delete;
};

// The global container; take the lock around every use.
TAltCfgContainer& AltCfg();

// Copies for the readers, taken under the lock.
struct TAltFlags {
    std::unique_ptr<TStringColl> Files;
    std::unique_ptr<TStringColl> Commands;
};
TAltFlags CopyAltFlags();
std::string AltBannerFileName();

extern std::atomic<bool> AltCfgSaveAtExit;
