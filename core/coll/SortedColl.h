#pragma once
// A collection kept in key order by Compare and KeyOf, found by binary search, with an optional
// ban on duplicate keys. TSortedCollOf gives the same with typed items and keys.

#include <cstdint>
#include <memory_resource>
#include <set>

#include "core/coll/Collections.h"

class TSortedColl : public TColl {
public:
    TSortedColl() = default;
    ~TSortedColl() override;

    // False: an item whose key is present is refused by Insert.
    bool AllowDuplicates = false;

    // < 0, 0 or > 0; the keys are what KeyOf gives.
    virtual int Compare(const void* key1, const void* key2) const = 0;
    virtual const void* KeyOf(const TObject* item) const = 0;
    // True when found, index then being its position (the lowest of equal keys when duplicates
    // are allowed); else index is where the key would be inserted.
    virtual bool Search(const void* key, int64_t& index) const;
    // The item Search would find, without placing the waiting items: a cache that looks a key up
    // and inserts it when absent pays log n for each, however the two alternate.
    TObject* FindItem(const void* key) const;

    // Stores at the key's position; refuses (and hands back) an item whose key is present when
    // duplicates are banned.
    TItemPtr Insert(TItemPtr item) override;
    int64_t IndexOf(const TObject* item) const override;

protected:
    void CopySettingsTo(TColl& target) const override;
    void SettleItems() override;

private:
    // Inserts this close to the end move few items and are placed at once; the others wait in
    // key order and are merged in one pass before the items are next looked at by index, so that
    // a list built out of order costs n log n instead of n squared.
    static constexpr size_t PlaceAtOnceTail = 32;

    struct TWaiting {
        const void* Key;
        TObject* Item;
    };
    struct TWaitingOrder {
        const TSortedColl* Coll;
        bool operator()(const TWaiting& a, const TWaiting& b) const {
            return Coll->Compare(a.Key, b.Key) < 0;
        }
    };

    // Search over the placed items only, or over those below end.
    bool SearchPlaced(const void* key, int64_t& index) const;
    int64_t LowerBoundPlaced(const void* key, int64_t end) const;

    // The items waiting, owned; among equal keys the later insert first, where Search would
    // have put it. Its nodes come from one growing arena, given back whole at the merge: a node
    // of its own from the heap for each of a million inserts costs more than the tree they make.
    // Made at the first insert that waits, so that the many small lists pay one pointer for it.
    struct TWaitingSet {
        explicit TWaitingSet(const TSortedColl* coll) : Items(TWaitingOrder{coll}, &Nodes) {}
        std::pmr::monotonic_buffer_resource Nodes;
        std::pmr::multiset<TWaiting, TWaitingOrder> Items;
    };
    std::unique_ptr<TWaitingSet> waiting_;
};

// Three-way comparison of two ordered values as the collections want it.
template <typename T> int CompareValues(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

template <typename Item, typename Key> class TSortedCollOf : public TSortedColl {
public:
    Item* At(int64_t index) const { return static_cast<Item*>(ItemAt(index)); }
    bool SearchKey(const Key& key, int64_t& index) const { return Search(&key, index); }
    // The first item with the key, nil when absent.
    Item* Find(const Key& key) const { return static_cast<Item*>(FindItem(&key)); }

protected:
    virtual const Key& KeyOfItem(const Item& item) const = 0;
    virtual int CompareKeys(const Key& a, const Key& b) const = 0;

private:
    const void* KeyOf(const TObject* item) const final { return &KeyOfItem(*static_cast<const Item*>(item)); }
    int Compare(const void* key1, const void* key2) const final {
        return CompareKeys(*static_cast<const Key*>(key1), *static_cast<const Key*>(key2));
    }
};
