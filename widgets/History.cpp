/*
 * Keeps the remembered input texts in nested collections: a global list holds one list per id,
 * which holds the entries. Reading looks a list up without creating it, while adding a text
 * creates whatever is absent. Entries are moved or inserted at the front, so the far end holds the
 * oldest. The classes must be registered before a stream is read.
 */
#include "widgets/History.h"

#include "config/store/CfgStore.h"
#include "core/coll/StreamRegistry.h"
#include "core/io/StreamClassIds.h"

void THistoryItem::Load(TxStream& stream) {
    Pinned = stream.ReadBool();
    Text = stream.ReadStr();
}

void THistoryItem::Store(TxStream& stream) const {
    stream.WriteBool(Pinned);
    stream.WriteStr(Text);
}

std::unique_ptr<TAdvCpObject> THistoryItem::Copy() const {
    return std::make_unique<THistoryItem>(Text, Pinned);
}

void THistoryID::Load(TxStream& stream) {
    // The read order must mirror Store: the items first, then the id.
    TColl::Load(stream);
    Id = static_cast<uint16_t>(stream.ReadVarint());
}

void THistoryID::Store(TxStream& stream) const {
    TColl::Store(stream);
    stream.WriteVarint(Id);
}

void THistoryID::CopySettingsTo(TColl& target) const {
    TColl::CopySettingsTo(target);
    static_cast<THistoryID&>(target).Id = Id;
}

void RegisterHistoryClasses() {
    namespace Id = StreamClassId;
    RegisterStreamClass<THistoryItem>(Id::HistoryItem);
    RegisterStreamClass<THistoryID>(Id::HistoryID);
    RegisterStreamClass<THistoryColl>(Id::HistoryColl);
}

namespace {

// A stored list may hold records of other classes (a damaged or foreign file); they are passed
// over, never taken for history entries.
THistoryItem* ItemAt(const THistoryID& list, int64_t index) {
    return dynamic_cast<THistoryItem*>(list.ItemAt(index));
}

} // namespace

THistoryID* FindHistoryID(uint16_t id, bool create) {
    TColl* all = History();
    if (all) {
        for (int64_t i = 0; i < all->Count(); ++i) {
            auto* list = dynamic_cast<THistoryID*>(all->ItemAt(i));
            if (list && list->Id == id) return list;
        }
    }
    if (!create) return nullptr;
    if (!all) {
        SetHistory(std::make_unique<THistoryColl>());
        all = History();
    }
    auto list = std::make_unique<THistoryID>();
    list->Id = id;
    // The plain pointer is taken before the move, which leaves list empty.
    THistoryID* made = list.get();
    all->Add(std::move(list));
    return made;
}

void AddHistoryString(uint16_t id, std::string_view text) {
    if (text.empty()) return;
    // With create set, the lookup does not return null, so the result can be dereferenced.
    THistoryID& list = *FindHistoryID(id, true);
    for (int64_t i = 0; i < list.Count(); ++i) {
        THistoryItem* item = ItemAt(list, i);
        // A known text only moves to the front: adding C to A, B, C gives C, A, B without a second
        // entry.
        if (item && item->Text == text) {
            list.MoveItem(i, 0);
            return;
        }
    }
    if (list.Count() >= HistoryLimit) {
        // In a full list the search starts at the oldest entry and passes over pinned ones. The
        // entry found is given the new text, so the count stays the same.
        for (int64_t i = list.Count() - 1; i >= 0; --i) {
            THistoryItem* item = ItemAt(list, i);
            if (item && !item->Pinned) {
                item->Text = text;
                list.MoveItem(i, 0);
                return;
            }
        }
    }
    // Also reached when a full list has no unpinned entry to reuse; the list then grows past the
    // limit.
    list.InsertAt(0, std::make_unique<THistoryItem>(std::string(text), false));
}

std::string GetHistoryString(uint16_t id, int64_t index) {
    THistoryID* list = FindHistoryID(id, false);
    if (!list || index < 0 || index >= list->Count()) return {};
    THistoryItem* item = ItemAt(*list, index);
    return item ? item->Text : std::string();
}

// Counts records of other classes too, for which GetHistoryString returns an empty text.
int64_t HistoryCount(uint16_t id) {
    THistoryID* list = FindHistoryID(id, false);
    return list ? list->Count() : 0;
}
