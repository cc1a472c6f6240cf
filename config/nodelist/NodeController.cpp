/*
 * Looks nodes up in the compiled index, loading as little as possible. The constructor checks the
 * file and fills Table; FindNode then goes through FindNet to SeekNet, which has LoadBlock copy
 * the net's records into Mem on first use, and parses the one record asked for. Parsed nodes are
 * remembered in their index entries. Look-ups change Table, Mem and found_ and take no lock here,
 * so callers must not run them at the same time.
 */
#include "config/nodelist/NodeController.h"

#include <algorithm>
#include <array>
#include <vector>

#include "config/nodelist/NdlFormat.h"
#include "core/base/xBase.h"
#include "core/text/xText.h"
#include "platform/FileOpen.h"

namespace {

constexpr int64_t MaxTableOffset = 0x7FFFFFFF;

int32_t GetLE32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
}

int32_t GetLE16(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8);
}

// The first index whose key is not below key. Every look-up makes two of these; the keys are read
// straight from the items and compared inline, where the collections' own search takes four
// virtual calls a step.
template <typename Coll, typename Key, typename Less>
int64_t LowerBound(const Coll& coll, const Key& key, Less less) {
    int64_t low = 0;
    int64_t high = coll.Count();
    while (low < high) {
        const int64_t mid = low + (high - low) / 2;
        if (less(coll.At(mid)->Key, key))
            low = mid + 1;
        else
            high = mid;
    }
    // Equals Count() when every key is below the one sought, so callers must check it before using
    // At.
    return low;
}

// Compares nets as numbers, unlike the text order the compiler writes, so the table has to be
// sorted again after reading.
bool NetBelow(const TZoneNetKey& a, const TZoneNetKey& b) {
    return a.Zone != b.Zone ? a.Zone < b.Zone : a.Net < b.Net;
}

bool NodeBelow(const TNodePointKey& a, const TNodePointKey& b) {
    return a.Node != b.Node ? a.Node < b.Node : a.Point < b.Point;
}

bool SameNet(const TZoneContainer& zc, int32_t zone, int32_t net) {
    return zc.Key.Zone == zone && zc.Key.Net == net;
}

} // namespace

TNodeController::TNodeController(const std::string& fileName, std::function<void(const std::string&)> log)
    : fileName_(fileName), log_(std::move(log)) {
    // A fifo or a device under the name would block the open, and every look-up with it.
    plat::FileStatus status;
    if (plat::StatPath(fileName, status) && !status.IsRegular) {
        Fail("not a regular file - no nodelist is used");
        return;
    }
    file_ = OpenReadStream(fileName);
    // With the table emptied and the file closed, later look-ups find no net and return nothing.
    if (file_ && !ReadTable()) {
        Table.FreeAll();
        file_.reset();
    }
}

void TNodeController::Fail(const std::string& text) {
    if (log_) log_(Format("%s: %s", fileName_, text));
}

bool TNodeController::ReadTable() {
    const int64_t size = file_->GetSize();
    std::array<uint8_t, NdlHeaderSize> header{};
    if (size < NdlHeaderSize || file_->Read(header.data(), header.size()) != header.size()) {
        Fail("the file is too short for a compiled nodelist");
        return false;
    }
    if (GetLE32(header.data()) != NdlSignature) {
        Fail("not a compiled nodelist (wrong signature)");
        return false;
    }
    const int64_t tableOffset = GetLE32(header.data() + 4);
    // The pending mark of an unfinished compilation is negative and fails the first test. The sums
    // are 64-bit, so a huge offset cannot wrap past the size check.
    if (tableOffset < NdlHeaderSize || tableOffset >= MaxTableOffset || tableOffset + 4 > size) {
        Fail("the net table is missing (an unfinished compilation?)");
        return false;
    }
    std::array<uint8_t, 4> countBytes{};
    if (file_->SetPos(tableOffset) != tableOffset || file_->Read(countBytes.data(), 4) != 4) {
        Fail("the net table cannot be read");
        return false;
    }
    const int32_t count = GetLE32(countBytes.data());
    // Checked before the buffer is allocated, so a damaged count cannot ask for more memory than
    // the file could fill.
    if (count < 0 || count > NdlMaxNetCount || tableOffset + 4 + count * NdlNetEntrySize > size) {
        Fail(Format("the net table count %d does not fit the file", count));
        return false;
    }
    std::vector<uint8_t> raw(static_cast<size_t>(count * NdlNetEntrySize));
    if (file_->Read(raw.data(), raw.size()) != raw.size()) {
        Fail("the net table cannot be read");
        return false;
    }
    std::vector<std::unique_ptr<TZoneContainer>> nets;
    nets.reserve(static_cast<size_t>(count));
    for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
        const uint8_t* p = raw.data() + i * NdlNetEntrySize;
        auto zc = std::make_unique<TZoneContainer>();
        zc->Key = {GetLE32(p), GetLE32(p + 4)};
        zc->FirstNode = GetLE32(p + 8);
        zc->Offset = GetLE32(p + 12);
        nets.push_back(std::move(zc));
    }
    // A block ends where the next one (or the net table) begins. An offset past the net table
    // is no block's end: the length it gave would size the read of a block by nothing the file
    // holds.
    std::sort(nets.begin(), nets.end(), [](const auto& a, const auto& b) { return a->Offset < b->Offset; });
    for (size_t i = 0; i < nets.size(); ++i) {
        // With blocks at 8 and 500 and the table at 900, the lengths are 500 - 8 - 4 = 488 and 900
        // - 500 - 4 = 396, the 4 being the block's count field. Equal offsets give -4, which
        // LoadBlock refuses like the -1.
        const int64_t end =
            i + 1 < nets.size() ? std::min<int64_t>(nets[i + 1]->Offset, tableOffset) : tableOffset;
        nets[i]->BlockLength = nets[i]->Offset < NdlHeaderSize ? -1 : end - nets[i]->Offset - 4;
    }
    // In key order, the blocks of one net the later first; sorted here with the keys compared
    // inline and appended, as a tool that looks one node up pays for the table on every start.
    std::sort(nets.begin(), nets.end(), [](const auto& a, const auto& b) {
        if (a->Key.Zone != b->Key.Zone || a->Key.Net != b->Key.Net) return NetBelow(a->Key, b->Key);
        // A later block lies further on in the file, so the larger offset goes first; SeekNet
        // depends on this when it merges.
        return a->Offset > b->Offset;
    });
    for (auto& zc : nets) Table.Add(std::move(zc));
    return true;
}

// Gives the first, and so the latest, of several blocks of a net. A zone's own nodes are found
// under net = zone, as in 2:2/0.
int64_t TNodeController::FindNet(int32_t zone, int32_t net) const {
    const int64_t index = LowerBound(Table, TZoneNetKey{zone, net}, NetBelow);
    return index < Table.Count() && SameNet(*Table.At(index), zone, net) ? index : -1;
}

// Reads one block and checks it completely before touching Mem or nodes, so a damaged block adds
// nothing to either. The file position is set on entry, and the count, index and records are then
// read in sequence.
bool TNodeController::LoadBlock(const TZoneContainer& zc, std::vector<TNetNodeIdx>& nodes) {
    if (!file_ || zc.BlockLength < 0 || file_->SetPos(zc.Offset) != zc.Offset) return false;
    std::array<uint8_t, 4> countBytes{};
    if (file_->Read(countBytes.data(), 4) != 4) return false;
    const int64_t count = GetLE32(countBytes.data());
    if (count < 0 || count * NdlIndexEntrySize > zc.BlockLength) return false;
    std::vector<uint8_t> index(static_cast<size_t>(count * NdlIndexEntrySize));
    if (file_->Read(index.data(), index.size()) != index.size()) return false;
    int64_t recordBytes = 0;
    for (size_t i = 0; i < index.size(); i += NdlIndexEntrySize) recordBytes += index[i];
    // The record sizes must fill the block exactly: with a length of 488 and 4 index entries (28
    // bytes) they have to add up to 460.
    if (recordBytes != zc.BlockLength - count * NdlIndexEntrySize) return false;
    std::vector<uint8_t> records(static_cast<size_t>(recordBytes));
    if (file_->Read(records.data(), records.size()) != records.size()) return false;
    int64_t pos = Mem.Seek(0, TSeekOrigin::End);
    if (!records.empty() && Mem.Write(records.data(), records.size()) != records.size()) return false;
    for (size_t i = 0; i < index.size(); i += NdlIndexEntrySize) {
        TNetNodeIdx idx;
        // An offset rather than a pointer, so it stays right if the buffer of Mem moves as it
        // grows.
        idx.MemPos = pos;
        idx.Size = index[i];
        idx.Hub = GetLE16(&index[i + 1]);
        idx.Key = {GetLE16(&index[i + 3]), GetLE16(&index[i + 5])};
        nodes.push_back(idx);
        pos += idx.Size;
    }
    return true;
}

// Loads a net once and folds its further blocks into the first table entry. The merged entries are
// removed from Table, which shifts the indexes behind them, so an index found before this call
// must not be kept for another net.
TZoneContainer* TNodeController::SeekNet(int64_t index, int32_t zone, int32_t net) {
    if (index < 0 || index >= Table.Count()) return nullptr;
    if (Table.At(index)->MemPos != -1) return Table.At(index);
    while (index > 0 && SameNet(*Table.At(index - 1), zone, net)) --index;
    TZoneContainer* zc = Table.At(index);
    if (zc->MemPos != -1)
        GlobalFail("TNodeController.SeekNet(%d,%d,%d) zc.MemPos(%d) <> -1", index, zone, net, zc->MemPos);
    // Marks the net as loaded before anything is read, so a damaged net is reported once and not
    // read again at every look-up.
    zc->MemPos = Mem.Seek(0, TSeekOrigin::End);
    std::vector<TNetNodeIdx> nodes;
    bool whole = LoadBlock(*zc, nodes);
    while (index + 1 < Table.Count() && SameNet(*Table.At(index + 1), zone, net)) {
        const TZoneContainer* zca = Table.At(index + 1);
        if (zca->MemPos != -1)
            GlobalFail("TNodeController.SeekNet(%d,%d,%d) zca.MemPos(%d) <> -1", index, zone, net,
                       zca->MemPos);
        // LoadBlock stands first so that it runs even when an earlier block has failed.
        whole = LoadBlock(*zca, nodes) && whole;
        Table.FreeAt(index + 1);
    }
    if (!whole) {
        Fail(Format("the blocks of net %d:%d are damaged; its nodes are left out", zone, net));
        nodes.clear();
    }
    // The later block comes first, so a node listed again later wins.
    for (const TNetNodeIdx& idx : nodes) (void)zc->Insert(std::make_unique<TNetNodeIdx>(idx));
    // Entries are sorted by node, then point, so a node comes right before its points and can pass
    // its hub on. A point from a separate pointlist may have been compiled with hub 0 and gets the
    // real one here; a point whose node is not listed keeps its own.
    const TNetNodeIdx* owner = nullptr;
    for (int64_t i = 0; i < zc->Count(); ++i) {
        TNetNodeIdx* idx = zc->At(i);
        if (idx->Key.Point == 0)
            owner = idx;
        else if (owner && owner->Key.Node == idx->Key.Node)
            idx->Hub = owner->Hub;
    }
    zc->NodeCount = zc->Count();
    return zc;
}

// Returns the same object for repeated look-ups of an address. A damaged record is not remembered,
// so it is parsed and logged again each time.
TFidoNode* TNodeController::FindNode(const TFidoAddress& addr) {
    TZoneContainer* zc = SeekNet(FindNet(addr.Zone, addr.Net), addr.Zone, addr.Net);
    if (!zc) return nullptr;
    const int64_t at = LowerBound(*zc, TNodePointKey{addr.Node, addr.Point}, NodeBelow);
    if (at == zc->Count() || zc->At(at)->Key.Node != addr.Node || zc->At(at)->Key.Point != addr.Point)
        return nullptr;
    TNetNodeIdx* idx = zc->At(at);
    if (idx->Found) return idx->Found;
    if (!Mem.Memory()) return nullptr;
    TxCustomMemoryStream record;
    // Reads straight from the buffer of Mem, so the view is good only until more records are
    // loaded; it is used up within this call.
    record.SetPointer(Mem.Memory() + idx->MemPos, idx->Size);
    record.SetPos(0);
    auto node = std::make_unique<TFidoNode>();
    try {
        node->LoadFromStream(addr.Zone, addr.Net, record);
    } catch (const EGlobalFailure&) {
        Fail(Format("the record of %s is damaged", FidoAddrStr(addr)));
        return nullptr;
    }
    // These values come from the address asked for and the index entry, where SeekNet may have
    // corrected the hub.
    node->Addr = addr;
    node->Hub = idx->Hub;
    node->RecSize = idx->Size;
    // The first point, if there is one, is the very next entry in key order.
    node->HasPoints = addr.Point == 0 && at + 1 < zc->Count() && zc->At(at + 1)->Key.Node == addr.Node;
    // The entry keeps a plain pointer while found_ owns the node. The pointer stays set after
    // TakeFound, so whoever takes the nodes must keep them alive as long as this controller is
    // used.
    idx->Found = node.get();
    found_.push_back(std::move(node));
    return idx->Found;
}
