/*
 * Keeps the second configuration in one global container behind its own recursive lock.
 * Initialisation chooses and creates the directory, registers the stream classes and makes an
 * empty container, all of which LoadAltConfig relies on. Loading puts each record into the slot of
 * its exact type and then fills the gaps with empty members. Saving writes the filled slots
 * between a starter and a terminator, the markers by which loading tells a complete file from a
 * foreign or cut one.
 */
#include "config/records/AltRecs.h"

#include <mutex>
#include <typeinfo>

#include "config/ini/MemVorIni.h"
#include "config/ini/ProgramDir.h"
#include "config/store/CfgFiles.h"
#include "core/base/xBase.h"
#include "core/coll/StreamRegistry.h"
#include "core/io/xIo.h"
#include "core/text/xText.h"
#include "platform/DirectoryCalls.h"
#include "platform/FileOpen.h"
#include "resources/LngIds.h"

std::atomic<bool> AltCfgSaveAtExit{false};

namespace {

std::recursive_mutex AltCfgMutex;
// Counted per thread, so AltCfgLeave can tell whether the calling thread itself holds the lock.
thread_local int32_t AltCfgDepth = 0;
std::string AltCfgDir;
std::unique_ptr<TAltCfgContainer> GlobalAltCfg;

} // namespace

void TAltFileRec::Load(TxStream& stream) {
    // The base part comes first, as in Store; the two must keep the same order or saved files no
    // longer load.
    TElement::Load(stream);
    FileName = stream.ReadStr();
}

void TAltFileRec::Store(TxStream& stream) const {
    TElement::Store(stream);
    stream.WriteStr(FileName);
}

void TAltStarter::Load(TxStream& stream) {
    // The starter carries no data; reading it just raises flags on the stream, and LoadFrom checks
    // StartSeen after each object.
    stream.StartSeen = true;
    stream.DiscardLoaded = true;
}

void TAltTerminator::Load(TxStream& stream) {
    stream.EndOfList = true;
    stream.DiscardLoaded = true;
}

void TAltCfgContainer::Place(std::unique_ptr<TAdvObject> obj) {
    if (!obj) return;
    ForEachSlotMember([&](auto member) {
        auto& slot = this->*member;
        using T = typename std::remove_reference_t<decltype(slot)>::element_type;
        // Once a slot has taken the object, obj is empty and the remaining slots must be passed
        // over before it is dereferenced.
        if (!obj) return;
        const TAdvObject& loaded = *obj;
        // The exact type decides, not a base class. An object that matches no slot is freed when
        // Place returns.
        if (typeid(loaded) != typeid(T)) return;
        if (slot) GlobalFail("TVorIni.SetObj - %s is already set", ClassNameOf(*slot));
        slot.reset(static_cast<T*>(obj.release()));
    });
}

bool TAltCfgContainer::LoadFrom(TxStream& stream) {
    for (;;) {
        std::unique_ptr<TAdvObject> obj = stream.ReadObject();
        // A stream that does not open with the starter is refused here, before its first object is
        // placed.
        if (!stream.StartSeen) return false;
        Place(std::move(obj));
        if (stream.EndOfList) return true;
        // The bytes ran out before the terminator, so the file was cut short.
        if (stream.BytesLeft() <= 0) return false;
    }
}

void TAltCfgContainer::Store(TxStream& stream) const {
    stream.WriteObject(TAltStarter());
    ForEachSlotMember([&](auto member) {
        // Empty slots leave no trace in the file; CreateMissing makes up for them after the next
        // load.
        if (const auto& slot = this->*member) stream.WriteObject(*slot);
    });
    stream.WriteObject(TAltTerminator());
}

void TAltCfgContainer::CreateMissing() {
    ForEachSlotMember([&](auto member) {
        auto& slot = this->*member;
        using T = typename std::remove_reference_t<decltype(slot)>::element_type;
        if (!slot) slot = std::make_unique<T>();
    });
}

TAltCfgDir ResolveAltCfgDir(const std::string& iniConfig, const std::string& iniHome,
                            const std::string& programDir, const std::string& dataHome) {
    TAltCfgDir result;
    std::string dir = iniConfig;
    if (dir.empty() && !iniHome.empty()) {
        dir = iniHome;
        // IniConfig is filled only when the directory did not come from Config itself. With both
        // ini values empty and no altcfg.bin in dataHome, Dir and IniConfig come from programDir
        // and SaveAtExit is true.
        result.IniConfig = dir;
    }
    if (dir.empty()) {
        if (plat::RegularFileExists(MakeFullPath(dataHome, "altcfg.bin"))) {
            dir = dataHome;
        } else {
            dir = programDir;
            result.SaveAtExit = true;
        }
        result.IniConfig = dir;
    }
    result.Dir = StripBackslash(dir);
    return result;
}

bool InitAltConfig() {
    auto ini = MemVorIni();
    TAltCfgDir dir =
        ResolveAltCfgDir(ini->Config, ini->HomeDir, StripBackslash(ProgramDirectory()), GetWindowsDir());
    // With Config filled in memory, resolving again gives the same directory by the first rule.
    if (dir.IniConfig) UpdateMemVorIni([&](TMemVorIni& values) { values.Config = *dir.IniConfig; });
    return InitAltConfigDir(dir);
}

bool InitAltConfigDir(const TAltCfgDir& dir) {
    AltCfgDir = dir.Dir;
    // The flag is only raised here; SaveAltConfig is what clears it.
    if (dir.SaveAtExit) AltCfgSaveAtExit = true;
    if (!plat::CreatePrivateDirectory(AltCfgDir)) {
        ShowError(FormatLng(LngCantAccessHome, AltCfgDir));
        return false;
    }
    RegisterAltCfgClasses();
    TAltCfgLock lock;
    GlobalAltCfg = std::make_unique<TAltCfgContainer>();
    return true;
}

void RegisterAltCfgClasses() {
    namespace Id = StreamClassId;
    RegisterStreamClass<TAltStarter>(Id::AltStarter);
    RegisterStreamClass<TAltTerminator>(Id::AltTerminator);
    RegisterStreamClass<TFlagsCollA>(Id::FlagsCollA);
    RegisterStreamClass<TFlagsCollB>(Id::FlagsCollB);
    RegisterStreamClass<TExtAppCollA>(Id::ExtAppCollA);
    RegisterStreamClass<TExtAppCollB>(Id::ExtAppCollB);
    RegisterStreamClass<TAltStationRec>(Id::AltStationRec);
    RegisterStreamClass<TAltPWDFile>(Id::AltPWDFile);
}

void LoadAltConfig() {
    TAltCfgLock lock;
    // Expects the empty container from InitAltConfigDir: loading a second time would hit filled
    // slots in Place and fail.
    TAltCfgContainer& alt = AltCfg();
    TCfgFile file = ReadCfgFile(AltConfigFileName());
    if (file.Status == TCfgFileStatus::Failed) {
        // The file is there but cannot be read: starting empty would lose it at the next save.
        ShowError(file.Error);
        GlobalFail("Failed to load altconfig");
    }
    if (file.Status == TCfgFileStatus::Read) {
        TxCustomMemoryStream stream;
        stream.SetPointer(file.Bytes.data(), static_cast<int64_t>(file.Bytes.size()));
        if (!alt.LoadFrom(stream)) GlobalFail("Failed to load altconfig");
    }
    alt.CreateMissing();
}

bool SaveAltConfig(HWND owner) {
    AltCfgSaveAtExit = false;
    for (;;) {
        TxMemoryStream stream;
        {
            // The lock taken here covers just the serialising, not the file write or the retry
            // question, so an open dialog does not hold up other threads. Each retry stores the
            // container afresh and so picks up changes made meanwhile.
            TAltCfgLock lock;
            AltCfg().Store(stream);
        }
        std::string error;
        if (WriteCfgFile(AltConfigFileName(), stream.Bytes(), error)) return true;
        if (!AskWriteRetry(owner, error)) return false;
    }
}

void DoneAltConfig() {
    TAltCfgLock lock;
    GlobalAltCfg.reset();
}

std::string AltConfigFileName() {
    return MakeFullPath(AltCfgDir, "altcfg.bin");
}

void AltCfgEnter() {
    AltCfgMutex.lock();
    ++AltCfgDepth;
}

void AltCfgLeave() {
    // Checked before unlocking, because unlocking a mutex the thread does not own is undefined
    // behaviour.
    if (AltCfgDepth <= 0) GlobalFail("Unexpected AltCfgLeave!");
    --AltCfgDepth;
    AltCfgMutex.unlock();
}

TAltCfgContainer& AltCfg() {
    if (!GlobalAltCfg) GlobalFail("The second configuration is not initialised");
    return *GlobalAltCfg;
}

TAltFlags CopyAltFlags() {
    TAltCfgLock lock;
    TAltCfgContainer& alt = AltCfg();
    TAltFlags flags;
    // Full copies let the caller work without the lock; a missing column becomes an empty
    // collection, so neither pointer is nil.
    flags.Files = alt.FlagsA ? CopyOf<TStringColl>(*alt.FlagsA) : std::make_unique<TStringColl>();
    flags.Commands = alt.FlagsB ? CopyOf<TStringColl>(*alt.FlagsB) : std::make_unique<TStringColl>();
    return flags;
}

std::string AltBannerFileName() {
    TAltCfgLock lock;
    const TAltCfgContainer& alt = AltCfg();
    return alt.Station ? alt.Station->FileName : std::string();
}
