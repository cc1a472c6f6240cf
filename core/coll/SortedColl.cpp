#include "core/coll/SortedColl.h"

#include "core/base/ClassName.h"
#include "core/text/GlobalFail.h"

TSortedColl::~TSortedColl() {
    // Compare is gone with the derived class: the waiting items are freed unmerged.
    if (!waiting_) return;
    for (const TWaiting& w : waiting_->Items) delete w.Item;
    waiting_.reset();
}

bool TSortedColl::Search(const void* key, int64_t& index) const {
    Settle();
    return SearchPlaced(key, index);
}

bool TSortedColl::SearchPlaced(const void* key, int64_t& index) const {
    const std::vector<TItemPtr>& items = PlacedItems();
    int64_t low = 0;
    int64_t high = static_cast<int64_t>(items.size()) - 1;
    bool found = false;
    while (low <= high) {
        int64_t mid = low + (high - low) / 2;
        int c = Compare(KeyOf(items[static_cast<size_t>(mid)].get()), key);
        if (c < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
            if (c == 0) {
                found = true;
                if (!AllowDuplicates) low = mid;
            }
        }
    }
    index = low;
    return found;
}

TItemPtr TSortedColl::Insert(TItemPtr item) {
    if (!item) GlobalFail("%s.Insert(nil)", ClassNameOf(*this));
    const void* key = KeyOf(item.get());
    int64_t index;
    if (SearchPlaced(key, index) && !AllowDuplicates) return item;
    if (!waiting_ && PlacedItems().size() - static_cast<size_t>(index) <= PlaceAtOnceTail) {
        InsertAt(index, std::move(item));
        return nullptr;
    }
    if (!waiting_) waiting_ = std::make_unique<TWaitingSet>(this);
    auto& waiting = waiting_->Items;
    // One descent finds both a waiting item of the same key and the place of this one.
    const auto at = waiting.lower_bound(TWaiting{key, nullptr});
    if (!AllowDuplicates && at != waiting.end() && Compare(at->Key, key) == 0) return item;
    waiting.insert(at, TWaiting{key, item.get()});
    item.release();
    MarkUnsettled();
    return nullptr;
}

void TSortedColl::SettleItems() {
    if (!waiting_) return;
    const auto& waiting = waiting_->Items;
    std::vector<TItemPtr>& items = PlacedItems();
    size_t placed = items.size();
    GrowFor(static_cast<int64_t>(placed + waiting.size()));
    items.resize(placed + waiting.size());
    // From the back, so that only the items behind the first waiting one move, each once.
    size_t to = items.size();
    for (auto w = waiting.rbegin(); w != waiting.rend(); ++w) {
        while (placed > 0 && Compare(KeyOf(items[placed - 1].get()), w->Key) >= 0) {
            --placed;
            items[--to] = std::move(items[placed]);
        }
        items[--to].reset(w->Item);
    }
    waiting_.reset();
}

int64_t TSortedColl::IndexOf(const TObject* item) const {
    if (!item) return -1;
    const void* key = KeyOf(item);
    int64_t index;
    if (!Search(key, index)) return -1;
    if (!AllowDuplicates) return index;
    for (int64_t i = index; i < Count() && Compare(KeyOf(ItemAt(i)), key) == 0; ++i)
        if (ItemAt(i) == item) return i;
    return -1;
}

void TSortedColl::CopySettingsTo(TColl& target) const {
    TColl::CopySettingsTo(target);
    static_cast<TSortedColl&>(target).AllowDuplicates = AllowDuplicates;
}
