// One node's files: its packets, requests and the files its flow lists name, then the files of
// the file boxes that belong to it.

#include "config/records/NodeRecs.h"
#include "core/ftn/AddressMasks.h"
#include "core/io/Dirs.h"
#include "core/text/PathUtil.h"
#include "core/threads/Thread.h"
#include "engine/outbound/FlowLists.h"
#include "engine/outbound/OutStatus.h"
#include "engine/outbound/Outbound.h"
#include "platform/DirectoryCalls.h"
#include "platform/Errors.h"

namespace {

// Dir2 and ErrorCode are left for the callers to set where they apply.
std::unique_ptr<TOutFile> NewOutFile(const TFidoAddress& addr, int32_t code, const std::string& name,
                                     const TFileInfo& info, uint8_t action) {
    auto file = std::make_unique<TOutFile>();
    file->Address = addr;
    file->Code = static_cast<uint8_t>(code);
    file->Name = name;
    file->Attr = static_cast<uint32_t>(info.Attr);
    // Sizes are clamped to 32 bits: 5000000000 is kept as 4294967295, where a plain cast would
    // give 705032704. A negative size becomes 0.
    file->Size = static_cast<uint32_t>(info.Size < 0 ? 0 : std::min<int64_t>(info.Size, UINT32_MAX));
    file->Time = info.Time;
    file->Action = action;
    return file;
}

// Both collectors walk this order, so a node's files are added in the same sequence whether they
// were listed by a scan or looked up.
constexpr int32_t CollectOrder[] = {OutCrashPkt,  OutDirectPkt, OutNormalPkt, OutHoldPkt,    OutCrashFlo,
                                    OutDirectFlo, OutNormalFlo, OutHoldFlo,   OutRequestFlo, OutRequest};

bool LookUp(const std::string& name, const TOutFileInfoCache* cache, TFileInfo& info) {
    if (cache)
        if (const TFileInfo* cached = cache->Find(name)) {
            info = *cached;
            return true;
        }
    // Reached without a cache or when it lacks the name. After a failure AddFlowListFiles reads
    // the last error, so nothing that could change it may come in between.
    return GetFileInfo(name, info, true);
}

} // namespace

void TOutbound::AddFlowListFiles(const TFidoAddress& addr, int32_t code, const std::string& path,
                                 const TOutFileInfoCache* cache, TOutFileColl& result) const {
    std::vector<std::string> lines;
    bool missing = false;
    if (!ReadFlowList(path, lines, missing)) {
        // A list that does not exist is no error, so its text is cleared; for any other read
        // failure the text stays for the caller.
        if (missing) ClearErrorMsg();
        return;
    }
    for (std::string& line : lines) {
        uint8_t action = ParseFlowLine(line);
        // Blank lines, comments and lines already marked as sent come back empty.
        if (line.empty()) continue;
        std::string name = ResolveFlowName(settings_.Paths.Root, line);
        TFileInfo info;
        if (LookUp(name, cache, info)) {
            result.Add(NewOutFile(addr, code, name, info, action));
            continue;
        }
        // A listed file that cannot be looked up still gets an entry, so that the line shows up
        // with its error instead of vanishing.
        auto file = std::make_unique<TOutFile>();
        file->Address = addr;
        file->Code = static_cast<uint8_t>(code);
        file->Name = name;
        file->Action = action;
        // Falls back to "file not found" when the system gives no code, so that a failed entry
        // does not carry 0.
        file->ErrorCode = plat::LastError() == 0 ? plat::ErrorFileNotFound : plat::LastError();
        SetSysErrorMsg(name);
        result.Add(std::move(file));
    }
}

void TOutbound::CollectFoundFiles(const TFidoAddress& addr, uint16_t codes, const TOutFileInfoCache* cache,
                                  TOutFileColl& result) const {
    plat::NoCaseNames* names = cache ? &cache->Names() : nullptr;
    // OutOther serves only to get the directory here; the real names are looked up one by one
    // below.
    std::string base = ExistingOutboundPath(settings_.Paths, OutboundFileName(addr, OutOther), names);
    std::string dir, stem, ext;
    SplitPath(base, dir, stem, ext);
    int dirState = DirectoryState(StripBackslash(dir));
    if (dirState == -1) SetSysErrorMsg(dir);
    // State 1 goes on, -1 leaves an error text, and the rest end quietly. This saves a lookup for
    // every code when the directory is not there.
    if (dirState != 1) return;
    for (int32_t code : CollectOrder) {
        // codes holds one bit for each code: code 6 is wanted when bit 6 (64) is set.
        if (!((codes >> code) & 1)) continue;
        std::optional<std::string> path = FindOutboundFile(settings_.Paths, addr, code, names);
        if (!path) continue;
        if (!IsSingleFileCode(code)) {
            AddFlowListFiles(addr, code, *path, cache, result);
            continue;
        }
        TFileInfo info;
        // A file that went away since it was found is left out without an error. Packets are
        // marked to be deleted after sending, other single files are not.
        if (LookUp(*path, cache, info))
            result.Add(NewOutFile(addr, code, *path, info, IsPacketCode(code) ? OutActKill : OutActNone));
    }
}

void TOutbound::CollectListedFiles(const TFidoAddress& addr, uint16_t codes, const TListedNode& listed,
                                   const TOutFileInfoCache* cache, TOutFileColl& result) const {
    for (int32_t code : CollectOrder) {
        if (!((codes >> code) & 1)) continue;
        // Single files take their size and time from the scan without asking the disk again; flow
        // lists are still opened and read.
        const TListedFile* file = listed.File(code);
        if (!file) continue;
        std::string path = MakeFullPath(listed.Dir, file->Name);
        if (IsSingleFileCode(code))
            result.Add(
                NewOutFile(addr, code, path, file->Info, IsPacketCode(code) ? OutActKill : OutActNone));
        else
            AddFlowListFiles(addr, code, path, cache, result);
    }
}

// Null has three meanings: the node's flag was not obtained, nothing was found, or the files went
// to into, which returns null in every case.
std::unique_ptr<TOutFileColl> TOutbound::CollectNodeFiles(const TFidoAddress& addr, uint16_t codes, bool lock,
                                                          const TOutFileInfoCache* cache,
                                                          TOutFileColl* into) {
    // An error text present after the call therefore comes from this collection.
    ClearErrorMsg();
    std::unique_ptr<TOutFileColl> own;
    TOutFileColl* result = into;
    if (!result) {
        own = std::make_unique<TOutFileColl>();
        result = own.get();
    }
    // The pass's directory names when the caller keeps them: each directory is listed once for
    // the whole pass instead of once per node.
    plat::NoCaseNames* names = cache ? &cache->Names() : nullptr;
    // The scan that gave the caller its tree has listed the node's files a moment ago.
    const TListedNode* listed = cache ? cache->Listed(addr) : nullptr;
    // CollectListedFiles joins every name to the one directory of the listing, so a node spread
    // over several is looked up instead.
    if (listed && listed->ManyDirs) listed = nullptr;
    bool locked = false;
    if (lock) {
        bool held = false;
        // held says whether the work may go on, locked whether this call has to give the flag
        // back. When only held is set, the flag is left standing at the end.
        locked = TakeBusyFlag(addr, held, ThreadBusyOwner(), names, listed);
        if (!held) return nullptr;
    }

    if (listed)
        CollectListedFiles(addr, codes, *listed, cache, *result);
    else
        CollectFoundFiles(addr, codes, cache, *result);

    RefreshFileBoxes();
    // The loop works on its own copy of the boxes, taken after the refresh; it may be null, which
    // the loop condition tests.
    std::unique_ptr<TFileBoxCfgColl> boxes = FileBoxesCopy();
    for (int64_t i = 0; boxes && i < boxes->Count(); ++i) {
        const TFileBoxCfg& box = *boxes->Rec(i);
        if (!MatchAddrMask(addr, box.Addrs)) continue;
        TFileBoxDirColl dirs;
        uint8_t mode = static_cast<uint8_t>(box.DirMode());
        std::string dir2 = box.DirName(boxes->Root, 1);
        // The node's full address is used as the mask, so a box for many nodes is resolved for
        // this one only and just the flavour can remain open. The result is ignored: records made
        // before a failure are still used.
        std::string addrText = FidoAddrStr(addr);
        (void)GetFileBoxDirColl({addrText, box.DirName(boxes->Root, 0), box.Flavour, &mode, &dir2, nullptr},
                                dirs);
        for (int64_t d = 0; d < dirs.Count(); ++d) {
            const TFileBoxDirRecord& rec = *dirs.Rec(d);
            if (!((codes >> rec.Flavour) & 1)) continue;
            plat::DirSearch search;
            // A directory resolved without a search may not exist, so failing to open it is
            // normal.
            if (!search.Open(rec.Dir)) continue;
            plat::DirEntry entry;
            while (search.Next(entry)) {
                // Subdirectories, read-only files and names beginning with a dot are not sent.
                if (entry.IsDirectory || entry.ReadOnly || entry.Name.front() == '.') continue;
                TFileInfo info{FileAttrOf(entry.Name, false, false), entry.Size,
                               static_cast<uint32_t>(entry.WriteTime < 0 ? 0 : entry.WriteTime)};
                auto file = NewOutFile(addr, rec.Flavour, MakeFullPath(rec.Dir, entry.Name), info, rec.Mode);
                file->Dir2 = rec.Dir2;
                result->Add(std::move(file));
            }
        }
    }

    // Released only after the file boxes are read, so the flag covers the whole collection.
    if (locked) UnlockNode(addr);
    if (into || result->Count() > 0) return own;
    return nullptr;
}
