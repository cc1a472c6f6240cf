/*
 * Stores, checksums and copies the per-node records, and finds session passwords by address.
 * Checksums are chained, each value seeding the next, so their order counts as much as their
 * content. The password collection keeps two maps: one from an address to the first record holding
 * it, one to the other holders. It watches the address list of each record and takes the record
 * out of the maps and back in around a change, so a lookup never has to search the collection.
 */
#include "config/records/NodeRecs.h"

#include <algorithm>

#include "core/base/xBase.h"
#include "core/io/xIo.h"

namespace {

// The 16 bytes of the address record: the four parts as 32-bit little-endian numbers.
uint32_t FidoAddrCrc(const TFidoAddress& addr, uint32_t crc) {
    for (int32_t part : {addr.Zone, addr.Net, addr.Node, addr.Point})
        crc = Crc32OfInt(static_cast<uint32_t>(part), crc);
    return crc;
}

} // namespace

void TAddrListRec::Load(TxStream& stream) {
    List.reset(ReadObjectAs<TFidoAddrColl>(stream, ClassNameOf(*this)));
}

void TAddrListRec::Store(TxStream& stream) const {
    stream.WriteObject(*List);
}

// Password records inherit this, so an attempt to copy one ends here. Nothing is returned, so
// GlobalFail must not come back.
std::unique_ptr<TAdvCpObject> TAddrListRecNCP::Copy() const {
    GlobalFail("%s.Copy - not implemented", ClassNameOf(*this));
}

// The body runs before the string member is destroyed, while the buffer still belongs to it.
TPasswordRec::~TPasswordRec() {
    WipeMemory(Password.data(), Password.size());
}

void TPasswordRec::Load(TxStream& stream) {
    TAddrListRecNCP::Load(stream);
    Password = stream.ReadStr();
}

void TPasswordRec::Store(TxStream& stream) const {
    TAddrListRecNCP::Store(stream);
    stream.WriteStr(Password);
}

void TPerPollRec::Load(TxStream& stream) {
    TAddrListRec::Load(stream);
    Cron = stream.ReadStr();
}

void TPerPollRec::Store(TxStream& stream) const {
    TAddrListRec::Store(stream);
    stream.WriteStr(Cron);
}

void TAuxFileColl::Load(TxStream& stream) {
    TColl::Load(stream);
    AuxFile = stream.ReadStr();
}

void TAuxFileColl::Store(TxStream& stream) const {
    TColl::Store(stream);
    stream.WriteStr(AuxFile);
}

uint32_t TAuxFileColl::CalcCrc(uint32_t start) const {
    return Crc32OfStr(AuxFile, TColl::CalcCrc(start));
}

void TAuxFileColl::CopySettingsTo(TColl& target) const {
    TColl::CopySettingsTo(target);
    static_cast<TAuxFileColl&>(target).AuxFile = AuxFile;
}

// The index and ItemCrc cast items to TPasswordRec unchecked, so the class must be settled on
// reading.
TItemPtr TPasswordColl::ReadItem(TxStream& stream) {
    return RequireItem<TPasswordRec>(TColl::ReadItem(stream), "TPasswordColl");
}

uint32_t TPasswordColl::ItemCrc(const TObject* item, uint32_t crc) const {
    const auto* rec = static_cast<const TPasswordRec*>(item);
    return Crc32OfStr(rec->Password, rec->List->CalcCrc(crc));
}

TPasswordColl::~TPasswordColl() {
    // Here, while the index still stands: the lists watched must be let go before they are freed.
    FreeAll();
}

// The pointer leads into the record itself, so it must not be kept past a change or removal of
// that record.
const std::string* TPasswordColl::FindPassword(const TFidoAddress& addr) const {
    const auto found = first_.find(addr);
    return found == first_.end() ? nullptr : &found->second->Password;
}

// A record with an empty password and no record at all look the same here; FindPassword tells them
// apart.
std::string TPasswordColl::GetPassword(const TFidoAddress& addr) const {
    const std::string* password = FindPassword(addr);
    return password ? *password : std::string();
}

void TPasswordColl::ItemEntered(const TObject* item) {
    const auto& rec = static_cast<const TPasswordRec&>(*item);
    // The record goes along as the tag, by which CollChanging and CollChanged know whose list is
    // changing.
    rec.List->SetWatcher(this, &rec);
    // The item must already stand in the collection. When it is the last one, IndexRec can skip
    // the search for positions.
    IndexRec(rec, ItemAt(Count() - 1) == item);
}

void TPasswordColl::ItemLeft(const TObject* item) {
    const auto& rec = static_cast<const TPasswordRec&>(*item);
    rec.List->SetWatcher(nullptr, nullptr);
    UnindexRec(rec);
}

// With everything leaving, the maps are cleared whole; unindexing record by record would look for
// successors that are leaving too.
void TPasswordColl::ItemsLeaving() {
    ForEach([](const TObject* item) {
        if (item) static_cast<const TPasswordRec*>(item)->List->SetWatcher(nullptr, nullptr);
    });
    first_.clear();
    later_.clear();
}

// The records and their watchers stay, only their order is new. Indexing again from front to back
// makes isLast true for each record in turn.
void TPasswordColl::ItemsReordered() {
    first_.clear();
    later_.clear();
    ForEach([this](const TObject* item) {
        if (item) IndexRec(static_cast<const TPasswordRec&>(*item), true);
    });
}

// The list must still hold its old addresses here, since UnindexRec walks it to find the entries
// to remove.
void TPasswordColl::CollChanging(const TObject* tag) {
    UnindexRec(static_cast<const TPasswordRec&>(*tag));
}

void TPasswordColl::CollChanged(const TObject* tag) {
    // The record may stand anywhere in the collection, hence false.
    IndexRec(static_cast<const TPasswordRec&>(*tag), false);
}

void TPasswordColl::IndexRec(const TPasswordRec& rec, bool isLast) {
    rec.List->ForEach([&](const TObject* item) {
        if (!item) return;
        const TFidoAddress& addr = static_cast<const TFidoAddrItem*>(item)->Addr;
        const auto [first, fresh] = first_.try_emplace(addr, &rec);
        // The second test catches an address that the record's own list holds twice.
        if (fresh || first->second == &rec) return;
        TRecs& later = later_[addr];
        if (std::find(later.begin(), later.end(), &rec) != later.end()) return;
        // A record entering ahead of the current first takes its place, and the old first joins
        // the later ones. Otherwise it is appended, so the later records are in no set order: with
        // records 0 and 2 indexed, adding record 1 gives 2, 1.
        if (!isLast && Earliest({first->second, &rec}) == &rec) {
            later.push_back(first->second);
            first->second = &rec;
        } else {
            later.push_back(&rec);
        }
    });
}

void TPasswordColl::UnindexRec(const TPasswordRec& rec) {
    rec.List->ForEach([&](const TObject* item) {
        if (!item) return;
        const TFidoAddress& addr = static_cast<const TFidoAddrItem*>(item)->Addr;
        const auto first = first_.find(addr);
        // An address held twice by the list may already be gone on the second pass.
        if (first == first_.end()) return;
        const auto later = later_.find(addr);
        if (first->second == &rec) {
            if (later == later_.end()) {
                first_.erase(first);
                return;
            }
            // If record 0 leaves and the later ones are 2, 1, record 1 moves up and 2 remains. The
            // promoted record must then be erased from the later ones, or it would be listed
            // twice.
            first->second = Earliest(later->second);
            std::erase(later->second, first->second);
        } else if (later != later_.end()) {
            std::erase(later->second, &rec);
        } else {
            return;
        }
        // An empty vector must not stay: a missing entry is what marks a sole holder, and Earliest
        // needs at least one record.
        if (later->second.empty()) later_.erase(later);
    });
}

// Walks the collection in order and keeps the first match; the walk has no early exit, so the null
// test guards the result. A single record needs no walk.
const TPasswordRec* TPasswordColl::Earliest(const TRecs& recs) const {
    if (recs.size() == 1) return recs.front();
    const TPasswordRec* earliest = nullptr;
    ForEach([&](const TObject* item) {
        if (!earliest && std::find(recs.begin(), recs.end(), item) != recs.end())
            earliest = static_cast<const TPasswordRec*>(item);
    });
    return earliest ? earliest : recs.front();
}

void TNodeOvr::Load(TxStream& stream) {
    Addr = ReadFidoAddr(stream);
    Ovr = stream.ReadStr();
}

void TNodeOvr::Store(TxStream& stream) const {
    WriteFidoAddr(stream, Addr);
    stream.WriteStr(Ovr);
}

TItemPtr TAbsNodeOvrColl::ReadItem(TxStream& stream) {
    return RequireItem<TNodeOvr>(TColl::ReadItem(stream), ClassNameOf(*this));
}

uint32_t TAbsNodeOvrColl::ItemCrc(const TObject* item, uint32_t crc) const {
    const auto* ovr = static_cast<const TNodeOvr*>(item);
    return Crc32OfStr(ovr->Ovr, FidoAddrCrc(ovr->Addr, crc));
}

TItemPtr TPerPollColl::ReadItem(TxStream& stream) {
    return RequireItem<TPerPollRec>(TColl::ReadItem(stream), "TPerPollColl");
}

uint32_t TPerPollColl::ItemCrc(const TObject* item, uint32_t crc) const {
    const auto* rec = static_cast<const TPerPollRec*>(item);
    return Crc32OfStr(rec->Cron, rec->List->CalcCrc(crc));
}

void TExtPoll::Load(TxStream& stream) {
    Addrs = stream.ReadStr();
    Options = stream.ReadStr();
    App = stream.ReadStr();
}

void TExtPoll::Store(TxStream& stream) const {
    stream.WriteStr(Addrs);
    stream.WriteStr(Options);
    stream.WriteStr(App);
}

TItemPtr TExtPollColl::ReadItem(TxStream& stream) {
    return RequireItem<TExtPoll>(TColl::ReadItem(stream), "TExtPollColl");
}

uint32_t TExtPollColl::ItemCrc(const TObject* item, uint32_t crc) const {
    const auto* poll = static_cast<const TExtPoll*>(item);
    // The innermost call runs first, so the order is addresses, options, program, as in the
    // stream.
    return Crc32OfStr(poll->App, Crc32OfStr(poll->Options, Crc32OfStr(poll->Addrs, crc)));
}

TEncryptedNodeData::~TEncryptedNodeData() {
    WipeMemory(Key.data(), Key.size());
}

void TEncryptedNodeData::Load(TxStream& stream) {
    Addr = ReadFidoAddr(stream);
    stream.ReadExact(Key.data(), Key.size(), "TEncryptedNodeData.Load");
}

void TEncryptedNodeData::Store(TxStream& stream) const {
    WriteFidoAddr(stream, Addr);
    stream.WriteExact(Key.data(), Key.size(), "TEncryptedNodeData.Store");
}

TItemPtr TEncryptedNodeColl::ReadItem(TxStream& stream) {
    return RequireItem<TEncryptedNodeData>(TColl::ReadItem(stream), "TEncryptedNodeColl");
}

void TFileBoxCfg::Load(TxStream& stream) {
    Flavour = stream.ReadByte();
    Addrs = stream.ReadStr();
    Dirs = stream.ReadStr();
}

void TFileBoxCfg::Store(TxStream& stream) const {
    stream.WriteByte(Flavour);
    stream.WriteStr(Addrs);
    stream.WriteStr(Dirs);
}

// With root "/box" and the text "in|out", piece 0 is "/box/in" and piece 1 "/box/out". Without a
// bar, piece 0 is the whole text and piece 1 is empty. A piece starting with '/' ignores the root.
std::string TFileBoxCfg::DirName(const std::string& root, int n) const {
    size_t bar = Dirs.find('|');
    std::string piece;
    if (n == 0)
        piece = Dirs.substr(0, bar);
    else if (n == 1 && bar != std::string::npos)
        piece = Dirs.substr(bar + 1);
    if (piece.empty()) return {};
    if (piece.front() == '/' || root.empty()) return piece;
    return root.back() == '/' ? root + piece : root + "/" + piece;
}

// The bar alone decides: "in|" counts as two directories, though DirName gives an empty piece 1.
int TFileBoxCfg::DirMode() const {
    return Dirs.find('|') == std::string::npos ? FileBoxSingleDir : FileBoxTwoDirs;
}

void TFileBoxCfgColl::Load(TxStream& stream) {
    TColl::Load(stream);
    Root = stream.ReadStr();
}

void TFileBoxCfgColl::Store(TxStream& stream) const {
    TColl::Store(stream);
    stream.WriteStr(Root);
}

std::unique_ptr<TAdvCpObject> TFileBoxCfgColl::Copy() const {
    // Marks the source, not the copy: CopySettingsTo below hands on Root but not this flag.
    Copied = true;
    return TColl::Copy();
}

TItemPtr TFileBoxCfgColl::ReadItem(TxStream& stream) {
    return RequireItem<TFileBoxCfg>(TColl::ReadItem(stream), "TFileBoxCfgColl");
}

void TFileBoxCfgColl::CopySettingsTo(TColl& target) const {
    TColl::CopySettingsTo(target);
    static_cast<TFileBoxCfgColl&>(target).Root = Root;
}
