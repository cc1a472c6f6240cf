#pragma once
// The outbound: the directory tree in which mail and files wait for a node, shared with binkd
// and the tossers. One object holds the cached tree of the last scan, the busy flags this
// process holds and its copy of the file boxes; sessions, polls and the window edit the flow
// lists through it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/coll/StringColl.h"
#include "core/ftn/FidoAddress.h"
#include "core/io/Files.h"
#include "core/threads/Ticks.h"
#include "engine/outbound/FileBoxDirs.h"
#include "engine/outbound/LockFiles.h"
#include "engine/outbound/OutItems.h"
#include "engine/outbound/OutListing.h"
#include "engine/outbound/OutNames.h"
#include "platform/NoCaseNames.h"

class TFileBoxCfgColl;
namespace plat {
struct DirEntry;
}

// The nodes of a scan while it runs, by address.
using TScanNodes = std::map<TFidoAddress, std::unique_ptr<TOutNode>, TFidoAddressOrder>;

struct TOutboundSettings {
    TOutboundPaths Paths;
    // Busy flags older than this are left over from a crash and removed by the scan.
    uint32_t MaxBsyAgeMinutes = 480;
    // Busy flags as plain files instead of marker files.
    bool SimpleBsy = false;
    // Unix seconds UTC; UnixTimeUtc when empty.
    std::function<uint32_t()> Now;
    // Where the scan reports what it leaves alone (the polls log in the program).
    std::function<void(const std::string&)> Report;
};

// Information about files a caller has seen already (the unknown files of a scan), so that
// collecting a node's files needs no further system call for them. Names compare without
// regard to case.
class TOutFileInfoCache {
public:
    void Add(const std::string& name, const TFileInfo& info);
    const TFileInfo* Find(const std::string& name) const;
    // The directories' names for the case-insensitive look-ups of the caller's pass.
    plat::NoCaseNames& Names() const { return names_; }
    // The node's files as the scan that gave the caller its tree listed them; nil for a node
    // that scan did not list, or without a scan.
    const TListedNode* Listed(const TFidoAddress& addr) const;
    void UseListing(TSharedListing listing) { listing_ = std::move(listing); }

private:
    mutable plat::NoCaseNames names_;
    TSharedListing listing_;
    mutable std::vector<std::pair<std::string, TFileInfo>> items_; // upper-case names
    mutable bool sorted_ = true;
    mutable std::mutex lock_;
};

// Who holds a busy flag: a line, a poll, the window. Only the owner's release frees it.
using TBusyOwner = uint64_t;
// The calling thread as an owner.
TBusyOwner ThreadBusyOwner();

class TOutbound {
public:
    static constexpr uint32_t RescanSeconds = 20;
    static constexpr uint32_t BusyRetrySeconds = 5;
    static constexpr uint32_t HrqMaxAge = 259200;

    explicit TOutbound(TOutboundSettings settings);
    ~TOutbound();
    TOutbound(const TOutbound&) = delete;
    TOutbound& operator=(const TOutbound&) = delete;

    const TOutboundPaths& Paths() const { return settings_.Paths; }
    std::string OutboundFileName(const TFidoAddress& addr, int32_t code) const;

    // The file boxes to scan: a copy the outbound owns. Taken from the configuration by
    // UseConfigFileBoxes whenever its list was reloaded.
    void SetFileBoxes(std::unique_ptr<TFileBoxCfgColl> boxes);
    void UseConfigFileBoxes() { useConfigBoxes_ = true; }

    // A copy of the tree for the caller, rescanned when it is older than 20 seconds or an edit
    // marked it dirty; nil for an empty outbound. Without includeUnknown the nodes of files the
    // scan does not know are left out. The unknown files go to cache when given.
    std::unique_ptr<TOutNodeColl> GetOutColl(bool includeUnknown, TOutFileInfoCache* cache = nullptr);
    // Every outbound and file-box file of the node whose code is in codes (bit n for code n).
    // With lock the node's busy flag is taken for the collection, and nothing is collected when
    // another holds it. Into, when given, receives the files; else a new list or nil when empty.
    std::unique_ptr<TOutFileColl> CollectNodeFiles(const TFidoAddress& addr, uint16_t codes, bool lock,
                                                   const TOutFileInfoCache* cache, TOutFileColl* into);

    // Flow-list and file edits; false with the thread's error text set.
    struct TMoveRequest {
        const TStringColl* Names = nullptr; // full paths
        TFidoAddress SrcAddr;
        const TFidoAddress* DstAddr = nullptr;
        int32_t SrcStat = 0;
        int32_t DstStat = -1; // -1: no destination
        bool HardCore = false;
        bool Purge = false;
        bool DropEmpty = false;
    };
    bool MoveFiles(const TMoveRequest& request);
    bool UnlinkFromFlowList(const TFidoAddress& addr, const std::string& name, int32_t flowCode);
    bool ChangeFileFlavour(const TFidoAddress& addr, const std::string& name, int32_t srcCode,
                           int32_t dstCode);
    bool AddToFlowList(const TFidoAddress& addr, const TStringColl& names, uint8_t action, int32_t flowCode);
    void PurgeFlowLists(const TFidoAddress& addr, bool deleteRequest);
    bool DeleteSentFile(const std::string& name);

    // True when this call made the flag; held tells whether this process holds it (now or
    // before). A failed attempt is remembered for 5 seconds without looking at the disk again.
    // With names, a flag in another case is looked for in the directory as listed for the pass.
    bool LockNode(const TFidoAddress& addr, bool& held, TBusyOwner owner = ThreadBusyOwner(),
                  plat::NoCaseNames* names = nullptr);
    bool TryLockNode(const TFidoAddress& addr, TBusyOwner owner = ThreadBusyOwner());
    // Releases the owner's flag of the node; a second release, or another owner's, does nothing.
    void UnlockNode(const TFidoAddress& addr, TBusyOwner owner = ThreadBusyOwner());
    // Takes over the busy flags other holds (an outbound being replaced by this one), so that
    // their sessions release them here; the flag files stay where they were made.
    void TakeBusyFlags(TOutbound& other);

    bool IsNodePaused(const TFidoAddress& addr) const;
    bool PauseNode(const TFidoAddress& addr);
    bool UnpauseNode(const TFidoAddress& addr);

    void MarkDirty() { dirty_.store(true); }

private:
    uint32_t Now() const;
    // Takes the configuration lock: never called under the scan lock.
    void RefreshFileBoxes();
    std::unique_ptr<TFileBoxCfgColl> FileBoxesCopy();
    // The whole tree; the unknown files go to treeUnknown_ as well.
    std::unique_ptr<TOutNodeColl> Scan();
    void ScanDir(const std::string& dir, int32_t zone, const TFidoAddress* pointsOf, uint32_t now,
                 TScanNodes& nodes, TListedNodes& listed);
    // A zone or point directory that is a symbolic link leads out of the tree: the scan never
    // follows one (it would list, and delete stale flags, wherever it points) and says so once
    // per link.
    bool LeavesTree(const std::string& path, const plat::DirEntry& entry);
    // LockNode; with listed, the flag of another program is looked for among the node's files as
    // the scan listed them, and only what the listing cannot tell is asked of the disk.
    bool TakeBusyFlag(const TFidoAddress& addr, bool& held, TBusyOwner owner, plat::NoCaseNames* names,
                      const TListedNode* listed);
    // The node's flag in the case another program wrote it, else the design's name.
    std::string BusyFlagName(const TFidoAddress& addr, plat::NoCaseNames* names,
                             const TListedNode* listed) const;
    // Collecting a node's outbound files: found on the disk in whatever case they have, or as
    // the scan listed them.
    void CollectFoundFiles(const TFidoAddress& addr, uint16_t codes, const TOutFileInfoCache* cache,
                           TOutFileColl& result) const;
    void CollectListedFiles(const TFidoAddress& addr, uint16_t codes, const TListedNode& listed,
                            const TOutFileInfoCache* cache, TOutFileColl& result) const;
    void AddFlowListFiles(const TFidoAddress& addr, int32_t code, const std::string& path,
                          const TOutFileInfoCache* cache, TOutFileColl& result) const;
    // This process holds the node's flag.
    bool HoldsNode(const TFidoAddress& addr);
    // binkd's call flag of the node (".csy" beside the busy flag), which it makes when it
    // connects to the node and holds until its busy flag takes over after the address exchange:
    // the path in the case found, and whether it is younger than MaxBsyAge.
    std::string CallFlagName(const TFidoAddress& addr, plat::NoCaseNames* names = nullptr) const;
    bool CallFlagLive(const TFidoAddress& addr, plat::NoCaseNames* names = nullptr) const;
    bool CallFlagLive(const std::string& path) const;
    // With the scan's listing: the flag in either of the cases binkd and Windows programs write,
    // which may have come since, and in the case listed.
    bool ListedCallFlagLive(const TFidoAddress& addr, const TListedNode& listed) const;
    // The node's flow lists may be rewritten: no other program or session holds its busy flag.
    bool FlowListsFree(const TFidoAddress& addr);
    bool MoveFlowLines(const TMoveRequest& request, const std::string& src, const std::string* dst);
    bool MoveSingleFile(const TMoveRequest& request, const std::string& src, const std::string* dst);
    bool MovePacket(const std::string& src, const std::string& dst);

    TOutboundSettings settings_;

    std::mutex boxesLock_;
    std::unique_ptr<TFileBoxCfgColl> boxes_;
    bool useConfigBoxes_ = false;

    std::recursive_mutex scanLock_;
    std::unique_ptr<TOutNodeColl> tree_;
    std::vector<std::pair<std::string, TFileInfo>> treeUnknown_;
    TSharedListing treeListing_;
    std::set<std::string> linksReported_;
    TickTimer rescan_;
    std::atomic<bool> dirty_{false};

    std::mutex busyLock_;
    std::vector<std::unique_ptr<TBusyFlag>> busy_;

    // Every poll asks for its pause marker at each refresh of the polls view and at each look of
    // a line or the daemon: a directory is listed again only when it has changed, not once a
    // poll whose marker is missing.
    mutable plat::NoCaseNames pauseNames_{true};
};

// The process's outbound, from InitOutbound to DoneOutbound; nil outside.
TOutbound* Outbound();
// Made from the configuration: the outbound root and default zone, MaxBsyAge, SimpleBSY and the
// file boxes.
void InitOutbound();
// Frees it, releasing every busy flag still held.
void DoneOutbound();
