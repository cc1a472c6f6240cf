/*
 * Keeps items in key order by binary search; Insert and IndexOf both take their position from
 * Search. The order holds only while the keys of stored items do not change.
 */
#include "core/SortedColl.h"

#include "core/ClassName.h"
#include "core/GlobalFail.h"

// Sets index even on a miss, to the insertion point. With duplicates allowed it is the first
// match: 20 in 10, 20, 20, 30 gives 1.
bool TSortedColl::Search(const void* key, int64_t& index) const {
    int64_t low = 0;
    int64_t high = Count() - 1;
    bool found = false;
    while (low <= high) {
        int64_t mid = low + (high - low) / 2;
        int c = Compare(KeyOf(ItemAt(mid)), key);
        if (c < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
            if (c == 0) {
                found = true;
                // Moves low past high, which ends the loop on the match.
                if (!AllowDuplicates) low = mid;
            }
        }
    }
    index = low;
    return found;
}

TItemPtr TSortedColl::Insert(TItemPtr item) {
    if (!item) GlobalFail("%s.Insert(nil)", ClassNameOf(*this));
    int64_t index;
    // A refused item goes back to the caller, who still owns it; null means it was stored.
    if (Search(KeyOf(item.get()), index) && !AllowDuplicates) return item;
    InsertAt(index, std::move(item));
    return nullptr;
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
