#include "config/inbound/BadWazoo.h"

#include <memory>

#include "config/inbound/BadWazooText.h"
#include "config/ini/MemVorIni.h"
#include "config/records/CfgLock.h"
#include "config/rules/RuleLog.h"
#include "config/store/CfgStore.h"
#include "core/base/xBase.h"
#include "core/ftn/xFido.h"
#include "core/io/xIo.h"
#include "core/text/xText.h"
#include "platform/CodePages.h"
#include "platform/Errors.h"
#include "platform/File.h"
#include "platform/FileMoves.h"
#include "platform/FileOpen.h"
#include "platform/StoredFiles.h"
#include "resources/LngIds.h"

namespace {

constexpr int32_t SecondsPerDay = 24 * 60 * 60;
constexpr uint32_t FirstNumbers = 256;
constexpr uint32_t NumberSteps = 16;

std::unique_ptr<TBWZColl> globalList;

std::string TempInboundDir() {
    TCfgLock lock;
    return ExpandHomePath(MemVorIni()->TempInbound);
}

std::string DataFileIn(const std::string& tempInbound, int32_t number) {
    return MakeFullPath(tempInbound, "badwazoo." + BWZNumberText(number));
}

// Opens the file for reading and writing, creating it when missing, to learn at start-up that
// it can be kept. The open does not wait: a fifo under the name cannot stall the start.
bool CheckListFile(const std::string& name) {
    plat::FileOpenRequest request;
    request.Access = plat::FileAccess::ReadWrite;
    request.Creation = plat::FileCreation::OpenAlways;
    request.NonBlocking = true;
    return static_cast<bool>(plat::OpenFile(name, request));
}

// The list that cannot be read or kept: the notice and a log line say so, and the program goes
// on with a list in memory that is never written over what the file holds.
bool RefuseListFile(std::unique_ptr<TBWZColl> list) {
    const uint32_t code = plat::LastError();
    const std::string why = plat::SystemErrorText(code);
    ShowError(FormatLng(LngCantOpenWithReason, list->FileName, why));
    LogConfigNote(Format("OpenBWZLog (%s) Error %d (%s) - partial receives are kept for this run only",
                         list->FileName, code, why));
    list->Stored = false;
    globalList = std::move(list);
    return false;
}

bool TooOld(const std::string& dataFile, int64_t maxAge) {
    plat::FileStatus status;
    return plat::StatPath(dataFile, status) &&
           status.WriteTime + maxAge < static_cast<int64_t>(UnixTimeUtc());
}

// A program that ended in the middle of a receive (killed, a power cut) could not note the bytes
// that reached the data file since the entry was last written; no line writes to it now, so
// what it holds is what arrived, and a later offer resumes from there instead of from 0.
void TakeUnnotedBytes(TBWZRec& rec, const std::string& dataFile) {
    plat::FileStatus status;
    if (!plat::StatPath(dataFile, status) || status.Size <= rec.Received || status.Size > rec.Size) return;
    rec.Received = static_cast<int32_t>(status.Size);
}

void ReadList(TBWZColl& list, const std::string& text, const std::string& tempInbound, int64_t maxAge) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string_view line(text.data() + pos, (end == std::string::npos ? text.size() : end) - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        list.LastText.append(line).append("\r\n");
        TBWZLine parsed = ParseBWZLine(line);
        if (parsed.Kind == TBWZLineKind::Skipped || parsed.Kind == TBWZLineKind::Ignored) continue;
        std::string dataFile = DataFileIn(tempInbound, parsed.Rec->Number);
        if (!plat::NameExists(dataFile)) continue;
        if (parsed.Kind == TBWZLineKind::Invalid ||
            (parsed.Rec->Received != parsed.Rec->Size && TooOld(dataFile, maxAge))) {
            (void)plat::RemoveFile(dataFile);
            continue;
        }
        TakeUnnotedBytes(*parsed.Rec, dataFile);
        list.Add(std::move(parsed.Rec));
    }
}

bool SameFile(const TBWZRec& rec, std::string_view upperName, int32_t size, int32_t time, bool secure) {
    return rec.Size == size && rec.Time == time && rec.Secure() == secure && UpperCase(rec.Name) == upperName;
}

bool InAkaList(const TFidoAddrColl& akaList, const TFidoAddress& addr) {
    for (int64_t i = 0; i < akaList.Count(); ++i)
        if (akaList.Addr(i) == addr) return true;
    return false;
}

TBWZColl& List() {
    if (!globalList) GlobalFail("The partial-receive list is not open");
    return *globalList;
}

} // namespace

int64_t TBWZColl::IndexOfNumber(int32_t number) const {
    for (int64_t i = 0; i < Count(); ++i)
        if (Entry(i)->Number == number) return i;
    return -1;
}

bool TBWZColl::Update() {
    if (!Stored) return true;
    std::string text = BWZListText(*this);
    if (text == LastText) return true;
    std::string error;
    // The list changes twice for every file received, and two syncs a file were most of what a
    // session receiving many small files cost. Unsynced, a crash may bring back the list as it
    // was a moment before: a file then counted as partial is received again, one just begun is
    // received whole; the list is never torn.
    if (!plat::ReplaceFileAtomically(FileName, text, plat::ReplaceMode::KeepMode, error,
                                     plat::Durability::RenamedOnly)) {
        SetErrorMsg(Format("TBWZColl.Update %s (%s)", FileName, error));
        return false;
    }
    LastText = std::move(text);
    return true;
}

TBWZColl* BWZList() {
    return globalList.get();
}

bool OpenBWZLog() {
    std::string tempInbound = TempInboundDir();
    int64_t maxAge = static_cast<int64_t>(MemVorIni()->MaxBWZAge) * SecondsPerDay;
    auto list = std::make_unique<TBWZColl>();
    const std::string& home = GetHomeDir();
    (void)CreateDirPath(home); // a failure shows as the file's own error below
    list->FileName = MakeFullPath(home, "badwazoo.lst");
    if (!CheckListFile(list->FileName)) return RefuseListFile(std::move(list));
    std::string bytes;
    if (plat::ReadStoredFile(list->FileName, bytes) == plat::WholeFileStatus::Failed)
        return RefuseListFile(std::move(list));
    ReadList(*list, bytes, tempInbound, maxAge);
    globalList = std::move(list);
    return true;
}

bool CloseBWZLog() {
    if (!globalList) return true;
    bool written;
    {
        auto lock = globalList->Locked();
        written = globalList->Update();
    }
    globalList.reset();
    return written;
}

std::string BWZStoredName(std::string_view name) {
    // A name that is UTF-8 already came from a peer that names files so, never from the OEM
    // code page: converting it would garble it.
    return MemVorIni()->UseOEM && !plat::IsValidUtf8(name) ? plat::OemToAnsi(name) : std::string(name);
}

TBWZRec* FindBWZRec(std::string_view name, int32_t size, int32_t time, const TFidoAddress& addr,
                    const TFidoAddrColl* akaList, bool secure) {
    TBWZColl& list = List();
    std::string upperName = UpperCase(BWZStoredName(name));
    auto lock = list.Locked();
    for (int64_t i = 0; i < list.Count(); ++i) {
        TBWZRec* rec = list.Entry(i);
        if (rec->Addr == addr && SameFile(*rec, upperName, size, time, secure)) return rec;
    }
    if (!akaList || akaList->Count() == 0) return nullptr;
    for (int64_t i = 0; i < list.Count(); ++i) {
        TBWZRec* rec = list.Entry(i);
        if (SameFile(*rec, upperName, size, time, secure) && InAkaList(*akaList, rec->Addr)) return rec;
    }
    return nullptr;
}

TBWZRec* AddBWZRec(std::string_view name, int32_t size, int32_t time, const TFidoAddress& addr, bool secure) {
    TBWZColl& list = List();
    auto rec = std::make_unique<TBWZRec>();
    rec->Name = BWZStoredName(name);
    rec->Size = size;
    rec->Time = time;
    rec->Addr = addr;
    rec->Kind = secure ? BWZSecureSession : BWZInsecureSession;
    auto lock = list.Locked();
    uint32_t number = LcgRandom(FirstNumbers);
    while (list.IndexOfNumber(static_cast<int32_t>(number)) >= 0) number += LcgRandom(NumberSteps);
    rec->Number = static_cast<int32_t>(number);
    TBWZRec* result = rec.get();
    list.Add(std::move(rec));
    return result;
}

void DeleteBWZRec(TBWZRec*& entry) {
    if (!entry) return;
    TBWZColl& list = List();
    auto lock = list.Locked();
    list.DeleteAndFree(entry);
    entry = nullptr;
}

std::string BWZDataFileName(const TBWZRec& entry) {
    return DataFileIn(TempInboundDir(), entry.Number);
}
