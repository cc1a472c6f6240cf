#include "core/coll/SortedColl.h"

#include <algorithm>
#include <mutex>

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

int64_t TSortedColl::LowerBoundPlaced(const void* key, int64_t end) const {
    const std::vector<TItemPtr>& items = PlacedItems();
    int64_t low = 0;
    int64_t high = end;
    while (low < high) {
        const int64_t mid = low + (high - low) / 2;
        if (Compare(KeyOf(items[static_cast<size_t>(mid)].get()), key) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

TObject* TSortedColl::FindItem(const void* key) const {
    std::unique_lock<std::recursive_mutex> guard;
    if (Unsettled()) {
        // Waiting items stand before placed ones of an equal key, as Search would place them.
        guard = Locked();
        if (waiting_) {
            const auto at = waiting_->Items.lower_bound(TWaiting{key, nullptr});
            if (at != waiting_->Items.end() && Compare(at->Key, key) == 0) return at->Item;
        }
    }
    int64_t index;
    return SearchPlaced(key, index) ? PlacedItems()[static_cast<size_t>(index)].get() : nullptr;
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
    // One descent finds both a waiting item of the same key and the place of this one.
    auto at = waiting_->Items.lower_bound(TWaiting{key, nullptr});
    if (!AllowDuplicates && at != waiting_->Items.end() && Compare(at->Key, key) == 0) return item;
    if (Watched()) {
        // The watcher reads the items, which places the waiting ones.
        NotifyChanging();
        if (!waiting_) waiting_ = std::make_unique<TWaitingSet>(this);
        at = waiting_->Items.lower_bound(TWaiting{key, nullptr});
    }
    waiting_->Items.insert(at, TWaiting{key, item.get()});
    const TObject* entered = item.release();
    MarkUnsettled();
    ItemEntered(entered);
    NotifyChanged();
    return nullptr;
}

void TSortedColl::SettleItems() {
    if (!waiting_) return;
    const auto& waiting = waiting_->Items;
    std::vector<TItemPtr>& items = PlacedItems();
    int64_t placed = static_cast<int64_t>(items.size());
    GrowFor(placed + static_cast<int64_t>(waiting.size()));
    items.resize(items.size() + waiting.size());
    // From the back: each waiting item finds its place among the placed ones by binary search,
    // and the placed items behind it move up in one run, so that the merge costs a few compares
    // per waiting item and each placed item moves once.
    auto to = items.end();
    for (auto w = waiting.rbegin(); w != waiting.rend(); ++w) {
        const int64_t at = LowerBoundPlaced(w->Key, placed);
        to = std::move_backward(items.begin() + at, items.begin() + placed, to);
        placed = at;
        (--to)->reset(w->Item);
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
