#include "core/coll/SortedColl.h"

#include "core/base/ClassName.h"
#include "core/base/GlobalFail.h"

TSortedColl::~TSortedColl() {
    // Compare is gone with the derived class: the waiting items are freed unmerged.
    for (const TWaiting& w : waiting_) delete w.Item;
    waiting_.clear();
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
    if (waiting_.empty() && PlacedItems().size() - static_cast<size_t>(index) <= PlaceAtOnceTail) {
        InsertAt(index, std::move(item));
        return nullptr;
    }
    // One descent finds both a waiting item of the same key and the place of this one.
    const auto at = waiting_.lower_bound(TWaiting{key, nullptr});
    if (!AllowDuplicates && at != waiting_.end() && Compare(at->Key, key) == 0) return item;
    waiting_.insert(at, TWaiting{key, item.get()});
    item.release();
    MarkUnsettled();
    return nullptr;
}

void TSortedColl::SettleItems() {
    std::vector<TItemPtr>& items = PlacedItems();
    size_t placed = items.size();
    GrowFor(static_cast<int64_t>(placed + waiting_.size()));
    items.resize(placed + waiting_.size());
    // From the back, so that only the items behind the first waiting one move, each once.
    size_t to = items.size();
    for (auto w = waiting_.rbegin(); w != waiting_.rend(); ++w) {
        while (placed > 0 && Compare(KeyOf(items[placed - 1].get()), w->Key) >= 0) {
            --placed;
            items[--to] = std::move(items[placed]);
        }
        items[--to].reset(w->Item);
    }
    waiting_.clear();
    waitingNodes_.release();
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
