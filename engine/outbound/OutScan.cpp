// The full scan of the outbound: the root, the zone directories beside it, the point
// directories in them, and the file boxes.

#include <algorithm>

#include "config/records/NodeRecs.h"
#include "core/coll/StringColl.h"
#include "core/io/Dirs.h"
#include "core/text/Escapes.h"
#include "core/text/Format.h"
#include "core/text/GlobalFail.h"
#include "core/text/NumUtil.h"
#include "core/text/PathUtil.h"
#include "core/threads/Thread.h"
#include "engine/outbound/OutStatus.h"
#include "engine/outbound/Outbound.h"
#include "platform/DirectoryCalls.h"
#include "platform/FileMoves.h"

namespace {

// Merges one file into the node's totals. A new address gets a fresh node; a known one grows in
// size, keeps the newest time and gains a status bit. Sizes are added in 64 bits and stop at
// 4294967295, so a huge queue can't wrap round to a small one.
void AddFileToNode(TScanNodes& nodes, const TFidoAddress& addr, int32_t code, uint32_t time, uint64_t size) {
    uint32_t size32 = static_cast<uint32_t>(size > UINT32_MAX ? UINT32_MAX : size);
    std::unique_ptr<TOutNode>& node = nodes[addr];
    if (node) {
        uint64_t total = uint64_t(node->Size) + size32;
        node->Size = static_cast<uint32_t>(total > UINT32_MAX ? UINT32_MAX : total);
        if (time > node->Time) node->Time = time;
        node->Status16 = static_cast<uint16_t>(node->Status16 | (1u << code));
        return;
    }
    node = std::make_unique<TOutNode>();
    node->Address = addr;
    node->Size = size32;
    node->Time = time;
    node->Status16 = static_cast<uint16_t>(1u << code);
}

// A negative write time becomes 0 instead of a huge unsigned value that would lie far in the
// future.
uint32_t EntryTime(const plat::DirEntry& entry) {
    return entry.WriteTime < 0 ? 0 : static_cast<uint32_t>(entry.WriteTime);
}

// The first eight characters of the name as hexadecimal; -1 when they are not.
int64_t HexPrefix(const std::string& name) {
    // A longer name passes on its first eight characters, so callers check for a length of exactly
    // eight themselves. Eight digits give at most 4294967295, which in 64 bits can't be mistaken
    // for -1.
    if (name.size() < 8) return -1;
    int64_t value = 0;
    for (size_t i = 0; i < 8; ++i) {
        char c = name[i];
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

// The node whose file a name (without its extension) is: eight hex digits ("README.OUT" is no
// node's), the point in a point directory, else net and node.
std::optional<TFidoAddress> NodeOfName(const std::string& name, int32_t zone, const TFidoAddress* pointsOf) {
    // In a zone directory "139A0064" is net 5018 (139A), node 100 (0064), point 0. In a point
    // directory "0000000A" is point 10 of the node in pointsOf.
    int64_t value = name.size() == 8 ? HexPrefix(name) : -1;
    if (value < 0) return std::nullopt;
    if (!pointsOf)
        return TFidoAddress{zone, static_cast<int32_t>(value >> 16), static_cast<int32_t>(value & 0xFFFF), 0};
    // The point takes all eight digits, so it can exceed the largest address part; net and node
    // are 16-bit halves and can't pass 65535.
    if (value > MaxFidoAddrPart) return std::nullopt;
    TFidoAddress addr = *pointsOf;
    addr.Point = static_cast<int32_t>(value);
    return addr;
}

} // namespace

// Files the entries of one directory under their nodes. A null pointsOf means a zone directory;
// otherwise it is the node whose points the names give. A directory that can't be opened adds
// nothing and raises no error.
void TOutbound::ScanDir(const std::string& dir, int32_t zone, const TFidoAddress* pointsOf, uint32_t now,
                        TScanNodes& nodes, TListedNodes& listed) {
    plat::DirSearch search;
    if (!search.Open(dir)) return;
    plat::DirEntry entry;
    while (search.Next(entry)) {
        std::string path = dir + "/" + entry.Name;
        std::string stem, name, ext;
        SplitPath(entry.Name, stem, name, ext);
        if (entry.IsDirectory) {
            // Point directories count only directly inside a zone directory, so the recursion ends
            // after one level.
            if (pointsOf || !plat::SameNameNoCase(ext, ".PNT") || name.size() != 8) continue;
            int64_t boss = HexPrefix(name);
            // The link test comes last, so only a link with a valid point directory name is
            // reported.
            if (boss < 0 || LeavesTree(path, entry)) continue;
            TFidoAddress bossAddr{zone, static_cast<int32_t>(boss >> 16), static_cast<int32_t>(boss & 0xFFFF),
                                  0};
            ScanDir(path, zone, &bossAddr, now, nodes, listed);
            continue;
        }
        int32_t code = OutCodeOfExtension(ext);
        TFileInfo info{FileAttrOf(entry.Name, false, entry.ReadOnly), entry.Size, EntryTime(entry)};
        if (code == OutOther) {
            // Unknown files are kept by full path for Scan to turn into nodes of their own. A call
            // flag is also noted in the listing, where ListedCallFlagLive finds it in whatever
            // case it was written.
            treeUnknown_.emplace_back(path, info);
            if (std::optional<TFidoAddress> addr = NodeOfName(name, zone, pointsOf);
                addr && plat::SameNameNoCase(ext, CallFlagExtension))
                listed[*addr].AddCallFlag(dir, entry.Name);
            continue;
        }
        if (code < OutBusy || code > OutRequest)
            GlobalFail("TOutbound._GetOutColl | ScanDir(\"%s\", %d, ...)", dir, code);
        std::optional<TFidoAddress> node = NodeOfName(name, zone, pointsOf);
        // A known extension on a name that is no address is dropped: the file joins neither a node
        // nor the unknown files.
        if (!node) continue;
        const TFidoAddress& addr = *node;
        uint32_t time = EntryTime(entry);
        // A limit of 0 means the file never goes stale. With the default of 480 minutes a busy
        // flag lasts 28800 seconds; the other limit, 259200, is three days. The sum below is made
        // in 64 bits so that it can't wrap.
        uint64_t limit = code == OutBusy         ? uint64_t(settings_.MaxBsyAgeMinutes) * 60
                         : code == OutRequestFlo ? HrqMaxAge
                                                 : 0;
        // A flag of a session of ours is never stale, however long the session lasts.
        if (limit != 0 && uint64_t(time) + limit < now && !(code == OutBusy && HoldsNode(addr))) {
            (void)plat::RemoveFile(path);
            continue;
        }
        AddFileToNode(nodes, addr, code, time, static_cast<uint64_t>(entry.Size < 0 ? 0 : entry.Size));
        // The same file goes to both results: the node totals become the tree, the listing spares
        // later look-ups of the node a search of the disk.
        listed[addr].Add(dir, TListedFile{code, entry.Name, info});
    }
}

// Tells whether a directory must be skipped because it is a symbolic link. The paths already
// reported outlive a rescan, so the log isn't filled again every 20 seconds.
bool TOutbound::LeavesTree(const std::string& path, const plat::DirEntry& entry) {
    if (!entry.IsSymlink) return false;
    if (linksReported_.insert(path).second && settings_.Report)
        settings_.Report(Format("Outbound: %s is a symbolic link, not scanned", EscapeControlChars(path)));
    return true;
}

// Builds the tree from scratch. The caller holds the scan lock and has emptied treeUnknown_, since
// ScanDir only appends to it.
std::unique_ptr<TOutNodeColl> TOutbound::Scan() {
    uint32_t now = Now();
    ClearErrorMsg();
    TScanNodes found;
    auto listed = std::make_shared<TListedNodes>();
    const std::string& root = settings_.Paths.Root;
    std::string parent, name, ext;
    // The zone directories are siblings of the root, told by its name, so the root is split and
    // its parent searched. The parent keeps its closing slash, which the joins below rely on.
    SplitPath(root, parent, name, ext);
    if (DirectoryState(root) == 1) {
        ScanDir(root, static_cast<int32_t>(settings_.Paths.DefaultZone), nullptr, now, found, *listed);
        plat::DirSearch search;
        if (search.Open(parent.empty() ? std::string("/") : StripBackslash(parent))) {
            plat::DirEntry entry;
            while (search.Next(entry)) {
                if (!entry.IsDirectory) continue;
                std::optional<int32_t> zone = ZoneOfOutboundDir(name, entry.Name);
                if (zone && !LeavesTree(parent + entry.Name, entry))
                    ScanDir(parent + entry.Name, *zone, nullptr, now, found, *listed);
            }
        }
    } else {
        // An unreachable root only sets the error text; the file boxes are still scanned.
        SetSysErrorMsg(root);
    }
    std::sort(treeUnknown_.begin(), treeUnknown_.end(),
              [](const auto& a, const auto& b) { return CompareStrings(a.first, b.first, true) < 0; });
    auto nodes = std::make_unique<TOutNodeColl>();
    for (const auto& [path, info] : treeUnknown_) {
        auto node = std::make_unique<TOutNode>();
        // Zone -1 marks the node of an unknown file, which GetOutColl leaves out unless asked for
        // it.
        node->Address = TFidoAddress{-1, 0, 0, 0};
        node->Name = path;
        node->Size = static_cast<uint32_t>(info.Size);
        node->Time = info.Time;
        node->Status16 = 1u << OutOther;
        nodes->Add(std::move(node));
    }
    // Working on a copy keeps the boxes lock free during the slow disk work.
    std::unique_ptr<TFileBoxCfgColl> boxes = FileBoxesCopy();
    if (boxes) {
        TFileBoxDirColl dirs;
        for (int64_t i = 0; i < boxes->Count(); ++i) {
            const TFileBoxCfg& box = *boxes->Rec(i);
            std::string templ = box.DirName(boxes->Root, 0);
            (void)GetFileBoxDirColl({box.Addrs, templ, box.Flavour, nullptr, nullptr, nullptr}, dirs);
        }
        for (int64_t i = 0; i < dirs.Count(); ++i) {
            const TFileBoxDirRecord& rec = *dirs.Rec(i);
            plat::DirSearch search;
            if (!search.Open(rec.Dir)) continue;
            plat::DirEntry entry;
            while (search.Next(entry)) {
                // Subdirectories, read-only files and names with a leading dot don't count as mail
                // waiting in a box.
                if (entry.IsDirectory || entry.ReadOnly || entry.Name.front() == '.') continue;
                AddFileToNode(found, rec.Address, rec.Flavour, EntryTime(entry),
                              static_cast<uint64_t>(entry.Size));
            }
        }
    }
    // In address order, each behind the last: the collection places them without a search.
    for (auto& [addr, node] : found) {
        // The weight is computed only here, when both the outbound and the boxes have added their
        // status bits.
        node->Attr = OutNodeWeight(node->Status16);
        nodes->Add(std::move(node));
    }
    // Stored before the empty check, so the listing always belongs to the latest scan, even when
    // that scan returns nil.
    treeListing_ = std::move(listed);
    if (nodes->Count() == 0) return nullptr;
    return nodes;
}
