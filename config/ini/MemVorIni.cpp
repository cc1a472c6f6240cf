#include "config/ini/MemVorIni.h"

#include <mutex>

#include "config/rules/RuleLog.h"
#include "core/base/xBase.h"
#include "core/text/xText.h"

namespace {

// Serialises the writers (loads, in-memory changes, the write-back) and the file text.
std::mutex updateLock;
// Guards only the exchange of the published object; readers hold it for a pointer copy.
std::mutex publishLock;
std::shared_ptr<const TMemVorIni> published;

void LogError(const std::string& text) {
    LogConfigNote(text);
}

std::shared_ptr<const TMemVorIni> Defaults() {
    static const std::shared_ptr<const TMemVorIni> defaults = [] {
        TMemVorIni values;
        ReadVorIniValues(TVorIni(""), values);
        return std::make_shared<const TMemVorIni>(std::move(values));
    }();
    return defaults;
}

void Publish(std::shared_ptr<const TMemVorIni> values) {
    std::lock_guard lock(publishLock);
    published.swap(values);
}

} // namespace

std::shared_ptr<const TMemVorIni> MemVorIni() {
    {
        std::lock_guard lock(publishLock);
        if (published) return published;
    }
    return Defaults();
}

void UpdateMemVorIni(const std::function<void(TMemVorIni&)>& change) {
    std::lock_guard lock(updateLock);
    auto values = std::make_shared<TMemVorIni>(*MemVorIni());
    change(*values);
    Publish(std::move(values));
}

void InitMemVorIni(std::string_view fileName) {
    std::lock_guard lock(updateLock);
    OpenVorIni(fileName);
    TVorIni& ini = *VorIni();
    std::string error;
    if (!ini.Refresh(error)) LogError(Format("Unable to read %s: %s", ini.IniFileName(), error));
    auto values = std::make_shared<TMemVorIni>();
    (void)LoadMemVorIni(ini, *values, true);
    Publish(std::move(values));
}

void TMemVorIni::Reload() {
    std::vector<TIniNotice> notices;
    {
        std::lock_guard lock(updateLock);
        TVorIni* ini = VorIni();
        if (!ini) return;
        std::string error;
        if (!ini->Refresh(error)) {
            // Keep what we have rather than fall back to defaults for a file that is there.
            LogError(Format("Unable to read %s: %s", ini->IniFileName(), error));
            return;
        }
        // An editor truncates before it writes; the write that follows reloads again.
        if (ini->Text().empty()) return;
        auto values = std::make_shared<TMemVorIni>(*MemVorIni());
        notices = LoadMemVorIni(*ini, *values, false);
        Publish(std::move(values));
    }
    // Posted only once the new values are published, so the window reads what it is told of.
    for (const TIniNotice& n : notices) PostMsg(MainWinHandle, n.Msg, n.WParam, 0);
}

bool IniFileHasKey(TVorIniKey key) {
    std::lock_guard lock(updateLock);
    const TVorIni* ini = VorIni();
    return ini && ini->Read(key.Section, key.Name).has_value();
}

namespace {

// Writes the live settings back; with close, frees them and the TVorIni afterwards.
std::optional<std::string> WriteBack(bool close) {
    std::optional<std::string> failure;
    std::string error;
    {
        std::lock_guard lock(updateLock);
        TVorIni* ini = VorIni();
        if (!ini) return std::nullopt;
        if (!SaveMemVorIni(*ini, *MemVorIni(), error))
            failure = Format("Unable to write to %s", ini->IniFileName());
        else if (ini->LeftReadOnly())
            LogError(Format("%s is read-only: the settings of this run were not written to it",
                            ini->IniFileName()));
        if (close) {
            Publish(nullptr);
            CloseVorIni();
        }
    }
    if (failure) {
        LogError(*failure + ": " + error);
        ShowError(*failure); // outside the lock: the notice runs the window messages meanwhile
    }
    return failure;
}

} // namespace

std::optional<std::string> WriteMemVorIni() {
    return WriteBack(false);
}

std::optional<std::string> DoneMemVorIni() {
    return WriteBack(true);
}
