/*
 * Serves the cached outbound tree, guards nodes with busy flags and pause markers, and manages the
 * process's one outbound object. GetOutColl refreshes the file boxes, rescans when the tree is old
 * or dirty, and hands out copies. Taking a node checks the flags this process remembers, then
 * makes the flag file, then looks for binkd's call flag. The boxes, the tree and the busy flags
 * have a lock each. When the configuration changes, ReopenOutbound swaps in a new object and moves
 * the held flags to it.
 */
#include "engine/outbound/Outbound.h"

#include <algorithm>
#include <functional>
#include <thread>

#include "config/ini/MemVorIni.h"
#include "config/ini/RegSwitches.h"
#include "config/records/CfgContainer.h"
#include "config/records/CfgLock.h"
#include "config/records/NodeRecs.h"
#include "config/store/CfgStore.h"
#include "core/io/FileStreams.h"
#include "core/text/PathUtil.h"
#include "core/text/StrUtil.h"
#include "core/text/TimeUtil.h"
#include "core/threads/Thread.h"
#include "engine/log/LogContainer.h"
#include "engine/outbound/OutStatus.h"
#include "engine/outbound/ReopenOutbound.h"
#include "platform/Errors.h"
#include "platform/FileMoves.h"

// Only appends and marks the list unsorted, so adding many files costs one sort at the next Find.
void TOutFileInfoCache::Add(const std::string& name, const TFileInfo& info) {
    std::lock_guard guard(lock_);
    items_.emplace_back(UpperCase(name), info);
    sorted_ = false;
}

// Sorts on first use after an Add, then searches by the upper-case name. The pointer leads into
// the list itself, so it is good only until the next Add, which may move the entries; finish
// adding before keeping results.
const TFileInfo* TOutFileInfoCache::Find(const std::string& name) const {
    std::lock_guard guard(lock_);
    if (!sorted_) {
        std::sort(items_.begin(), items_.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        sorted_ = true;
    }
    std::string key = UpperCase(name);
    auto it = std::lower_bound(items_.begin(), items_.end(), key,
                               [](const auto& a, const std::string& k) { return a.first < k; });
    return it != items_.end() && it->first == key ? &it->second : nullptr;
}

// The cache shares ownership of the listing, so the pointer survives a rescan that gives the
// outbound a new one.
const TListedNode* TOutFileInfoCache::Listed(const TFidoAddress& addr) const {
    if (!listing_) return nullptr;
    auto it = listing_->find(addr);
    return it != listing_->end() ? &it->second : nullptr;
}

// A flag taken with this default owner must be released on the same thread, or UnlockNode finds no
// match and leaves it.
TBusyOwner ThreadBusyOwner() {
    return std::hash<std::thread::id>{}(std::this_thread::get_id());
}

TOutbound::TOutbound(TOutboundSettings settings) : settings_(std::move(settings)) {
    // Stripped once here, so that ReopenOutbound can compare roots as plain strings.
    settings_.Paths.Root = StripBackslash(settings_.Paths.Root);
}

TOutbound::~TOutbound() {
    std::lock_guard guard(busyLock_);
    busy_.clear();
}

uint32_t TOutbound::Now() const {
    return settings_.Now ? settings_.Now() : UnixTimeUtc();
}

std::string TOutbound::OutboundFileName(const TFidoAddress& addr, int32_t code) const {
    return ::OutboundFileName(settings_.Paths, addr, code);
}

void TOutbound::SetFileBoxes(std::unique_ptr<TFileBoxCfgColl> boxes) {
    std::lock_guard guard(boxesLock_);
    boxes_ = std::move(boxes);
}

// A list already marked as copied is skipped and the boxes stay as they are. The configuration
// lock ends before SetFileBoxes takes the boxes lock, so the two are never nested here.
void TOutbound::RefreshFileBoxes() {
    if (!useConfigBoxes_ || !CfgExists()) return;
    std::unique_ptr<TFileBoxCfgColl> copy;
    {
        TCfgLock cfgLock;
        const TFileBoxCfgColl* source = Cfg().FileBoxes.get();
        if (source && !source->Copied) copy = CopyOf(*source);
    }
    if (copy) SetFileBoxes(std::move(copy));
}

std::unique_ptr<TFileBoxCfgColl> TOutbound::FileBoxesCopy() {
    std::lock_guard guard(boxesLock_);
    return boxes_ ? CopyOf(*boxes_) : nullptr;
}

std::unique_ptr<TOutNodeColl> TOutbound::GetOutColl(bool includeUnknown, TOutFileInfoCache* cache) {
    // The file boxes are taken before the scan lock: the configuration lock never inside it.
    RefreshFileBoxes();
    std::lock_guard guard(scanLock_);
    // The dirty mark is cleared before the scan, so an edit made while it runs sets it again and
    // causes another scan at the next call. The timer starts after the scan, so a slow disk
    // doesn't use up the 20 seconds.
    if (dirty_.exchange(false) || !TimerInstalled(rescan_) || TimerExpired(rescan_)) {
        tree_.reset();
        treeUnknown_.clear();
        treeListing_.reset();
        tree_ = Scan();
        SetTimerSecs(rescan_, RescanSeconds);
    }
    if (cache) {
        for (const auto& [name, info] : treeUnknown_) cache->Add(name, info);
        // The listing comes from the same scan as the tree below, so the caller's files and nodes
        // agree.
        cache->UseListing(treeListing_);
    }
    if (!tree_) return nullptr;
    // A deep copy lets the caller work without the scan lock while others rescan.
    auto copy = std::make_unique<TOutNodeColl>();
    for (int64_t i = 0; i < tree_->Count(); ++i) {
        const TOutNode& node = *tree_->At(i);
        if (node.Address.Zone == -1 && !includeUnknown) continue;
        copy->Add(CopyOf(node));
    }
    return copy;
}

bool TOutbound::LockNode(const TFidoAddress& addr, bool& held, TBusyOwner owner, plat::NoCaseNames* names) {
    return TakeBusyFlag(addr, held, owner, names, nullptr);
}

// Without a listing the disk is searched for the flag in any case. With one, the search is needed
// only when the listed flag is spelled neither as the design's name nor in its lower-case form.
std::string TOutbound::BusyFlagName(const TFidoAddress& addr, plat::NoCaseNames* names,
                                    const TListedNode* listed) const {
    std::string name = OutboundFileName(addr, OutBusy);
    if (!listed) return ExistingOutboundPath(settings_.Paths, name, names);
    // Both cases of the design's name are made new below, so that a flag in either stops us
    // however recent; one in a case of its own is found only by a listing.
    const TListedFile* foreign = listed->File(OutBusy);
    std::string file = name.substr(name.rfind('/') + 1);
    if (foreign && foreign->Name != file && foreign->Name != LowerCaseOutboundName(file))
        return ExistingOutboundPath(settings_.Paths, name, names);
    return MakeFullPath(listed->Dir, file);
}

// Returns true only when this call made the flag. A flag this process already has gives false with
// held set; another program's gives false with held clear. The busy lock is kept throughout, so
// two threads can't both try for a node.
bool TOutbound::TakeBusyFlag(const TFidoAddress& addr, bool& held, TBusyOwner owner, plat::NoCaseNames* names,
                             const TListedNode* listed) {
    ClearErrorMsg();
    held = false;
    std::lock_guard guard(busyLock_);
    for (auto it = busy_.rbegin(); it != busy_.rend(); ++it) {
        if (!((*it)->Address() == addr)) continue;
        // Only failed attempts have a running timer. Once it expires the entry is dropped and the
        // disk is tried again; until then the loop answers from memory.
        if (TimerInstalled((*it)->Retry) && TimerExpired((*it)->Retry)) {
            // Converts the reverse iterator to a forward one for the same entry. The erase makes
            // the loop's iterator invalid, hence the break.
            busy_.erase(std::next(it).base());
            break;
        }
        held = (*it)->Taken();
        return false;
    }
    // The existing name in whatever case another program wrote it: making it new fails then.
    std::string path = BusyFlagName(addr, names, listed);
    auto flag = std::make_unique<TBusyFlag>(addr, path, LowerCaseOutboundName(path), settings_.Paths.Root,
                                            settings_.SimpleBsy);
    uint32_t error = flag->Taken() ? 0 : plat::LastError();
    // A flag that was not taken counts as existing even when the system gave no error, so a
    // failure can't pass for success.
    if (error == 0 && !flag->Taken()) error = plat::ErrorFileExists;
    // Ours is made before binkd's call flag is looked for: whichever program comes second sees
    // the other's.
    if (error == 0 && (listed ? ListedCallFlagLive(addr, *listed) : CallFlagLive(addr, names))) {
        // The file is given back, but the object stays in the list as a failed attempt.
        flag->Release();
        error = plat::ErrorFileExists;
    }
    flag->Owner = owner;
    // The scan listed files of the node beside the flag; the round that takes the flag removes
    // none of them.
    flag->DirHoldsFiles = listed && std::any_of(listed->Files.begin(), listed->Files.end(),
                                                [](const TListedFile& file) { return file.Code != OutBusy; });
    bool created = error == 0;
    if (created) {
        ClearTimer(flag->Retry);
        held = true;
    } else {
        // A flag that exists is an everyday answer and sets no error text. For other failures the
        // code is put back first, because calls made since may have changed it.
        if (error != plat::ErrorFileExists && error != plat::ErrorAlreadyExists) {
            plat::SetLastError(error);
            SetSysErrorMsg(path);
        }
        SetTimerSecs(flag->Retry, BusyRetrySeconds);
    }
    // Kept whether taken or not: a failed entry is what spares the disk for the next 5 seconds.
    busy_.push_back(std::move(flag));
    return created;
}

bool TOutbound::TryLockNode(const TFidoAddress& addr, TBusyOwner owner) {
    bool held;
    return LockNode(addr, held, owner);
}

void TOutbound::UnlockNode(const TFidoAddress& addr, TBusyOwner owner) {
    // Declared before the guard, so it is destroyed after the lock is let go and other threads
    // don't wait for the flag's clean-up.
    std::unique_ptr<TBusyFlag> released;
    std::lock_guard guard(busyLock_);
    for (auto it = busy_.begin(); it != busy_.end(); ++it) {
        // Failed attempts are passed over; they leave by their timer in TakeBusyFlag.
        if ((*it)->Address() == addr && (*it)->Owner == owner && (*it)->Taken()) {
            released = std::move(*it);
            busy_.erase(it);
            break;
        }
    }
}

void TOutbound::TakeBusyFlags(TOutbound& other) {
    // Takes both locks together, so two objects taking from each other can't deadlock. The moved
    // entries are null until the clear, which must therefore happen under the same locks.
    std::scoped_lock guard(busyLock_, other.busyLock_);
    for (auto& flag : other.busy_) busy_.push_back(std::move(flag));
    other.busy_.clear();
}

// ScanDir calls this with the scan lock held, so code that holds the busy lock must not start a
// scan.
bool TOutbound::HoldsNode(const TFidoAddress& addr) {
    std::lock_guard guard(busyLock_);
    return std::any_of(busy_.begin(), busy_.end(),
                       [&](const auto& flag) { return flag->Address() == addr && flag->Taken(); });
}

std::string TOutbound::CallFlagName(const TFidoAddress& addr, plat::NoCaseNames* names) const {
    std::string busy = OutboundFileName(addr, OutBusy);
    // The last four characters of the name are ".BSY", replaced here by the call flag's extension.
    return ExistingOutboundPath(settings_.Paths,
                                busy.substr(0, busy.size() - 4) + std::string(CallFlagExtension), names);
}

bool TOutbound::CallFlagLive(const TFidoAddress& addr, plat::NoCaseNames* names) const {
    return CallFlagLive(CallFlagName(addr, names));
}

bool TOutbound::ListedCallFlagLive(const TFidoAddress& addr, const TListedNode& listed) const {
    std::string busy = OutboundFileName(addr, OutBusy);
    std::string file = busy.substr(busy.rfind('/') + 1);
    file.replace(file.size() - OutExtension(OutBusy).size(), std::string::npos, CallFlagExtension);
    std::string lower = LowerCaseOutboundName(file);
    // Asks the disk for the two usual spellings, as either may have appeared since the scan. The
    // listed spelling is tried last, and only when it differs from both.
    if (CallFlagLive(MakeFullPath(listed.Dir, file)) || CallFlagLive(MakeFullPath(listed.Dir, lower)))
        return true;
    return !listed.CallFlag.empty() && listed.CallFlag != file && listed.CallFlag != lower &&
           CallFlagLive(MakeFullPath(listed.Dir, listed.CallFlag));
}

bool TOutbound::CallFlagLive(const std::string& path) const {
    TFileInfo info;
    if (!GetFileInfo(path, info, false)) return false;
    // binkd touches the flag while it holds it; one left by a binkd that was killed goes stale
    // as a busy flag does, and is left for binkd to remove.
    return uint64_t(info.Time) + uint64_t(settings_.MaxBsyAgeMinutes) * 60 >= Now();
}

// Our own flag settles it at once. Otherwise a busy flag found on the disk blocks the edit without
// a look at its age here, while a call flag blocks it only while live.
bool TOutbound::FlowListsFree(const TFidoAddress& addr) {
    if (HoldsNode(addr)) return true;
    std::optional<std::string> flag = FindOutboundFile(settings_.Paths, addr, OutBusy);
    if (!flag && CallFlagLive(addr)) flag = CallFlagName(addr);
    if (!flag) return true;
    SetErrorMsg(Format("%s is busy (%s); its flow lists are left as they are", FidoAddrStr(addr), *flag));
    return false;
}

bool TOutbound::IsNodePaused(const TFidoAddress& addr) const {
    return FindOutboundFile(settings_.Paths, addr, OutPause, &pauseNames_).has_value();
}

// A node already paused counts as success. Creation demands a new file, so a marker that appears
// after the check makes this fail with the error text set.
bool TOutbound::PauseNode(const TFidoAddress& addr) {
    if (IsNodePaused(addr)) return true;
    std::string name = ExistingOutboundPath(settings_.Paths, OutboundFileName(addr, OutPause));
    plat::FileOpenRequest request;
    request.Access = plat::FileAccess::Write;
    request.Creation = plat::FileCreation::CreateNew;
    plat::File file = OpenRequestMkDir(name, request);
    if (!file) {
        SetSysErrorMsg(name);
        return false;
    }
    MarkDirty();
    return file.Close();
}

bool TOutbound::UnpauseNode(const TFidoAddress& addr) {
    std::optional<std::string> marker = FindOutboundFile(settings_.Paths, addr, OutPause);
    // No marker means nothing to undo, which is success.
    if (!marker) return true;
    MarkDirty();
    if (plat::RemoveFile(*marker)) return true;
    SetSysErrorMsg(*marker);
    return false;
}

namespace {

std::atomic<TOutbound*> TheOutbound{nullptr};
// Outbounds replaced by ReopenOutbound: a thread may still be inside one or hold a busy flag of
// it, so they live until DoneOutbound.
std::mutex retiredLock;
std::vector<std::unique_ptr<TOutbound>> retired;

std::unique_ptr<TOutbound> OutboundFromConfig() {
    TOutboundSettings settings;
    settings.Paths.Root = GetOutboundDir();
    settings.Paths.DefaultZone = GetDefaultZone();
    if (auto ini = MemVorIni())
        settings.MaxBsyAgeMinutes = static_cast<uint32_t>(std::max(ini->MaxBsyAge, 0));
    settings.SimpleBsy = ReadRegSwitches().SimpleBSY;
    settings.Report = [](const std::string& text) { PollsLog(text); };
    auto outbound = std::make_unique<TOutbound>(std::move(settings));
    outbound->UseConfigFileBoxes();
    return outbound;
}

} // namespace

TOutbound* Outbound() {
    return TheOutbound.load();
}

void InitOutbound() {
    // A second call destroys the previous object at once, without moving its flags or keeping it
    // for threads still inside; ReopenOutbound does both.
    delete TheOutbound.exchange(OutboundFromConfig().release());
}

// Returns true only when the outbound was replaced. An unchanged root and default zone keep the
// current object, with its cached tree and flags.
bool ReopenOutbound() {
    TOutbound* current = TheOutbound.load();
    if (!current) return false;
    const std::string root = StripBackslash(GetOutboundDir());
    if (current->Paths().Root == root && current->Paths().DefaultZone == GetDefaultZone()) return false;
    std::unique_ptr<TOutbound> next = OutboundFromConfig();
    // The flags move before the new object is published, so a session that looks up the outbound
    // after the swap can release its flag there.
    next->TakeBusyFlags(*current);
    std::unique_ptr<TOutbound> old(TheOutbound.exchange(next.release()));
    // A flag the old one took meanwhile is the new one's too.
    Outbound()->TakeBusyFlags(*old);
    std::lock_guard lock(retiredLock);
    retired.push_back(std::move(old));
    return true;
}

// Destroys the current object and then the retired ones, so no thread may still be using a pointer
// from Outbound().
void DoneOutbound() {
    FreeObject(TheOutbound);
    std::lock_guard lock(retiredLock);
    retired.clear();
}
