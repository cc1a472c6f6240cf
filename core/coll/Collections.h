#pragma once
// The program's collections: a growable array of owned items (TColl) with an optional lock, a
// stream form and a CRC over its items. An item belongs to the collection from its insertion
// on; the operations that take items out hand them back as std::unique_ptr, and an insert that a
// collection refuses hands the item back to the caller.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/base/TObject.h"
#include "core/io/StoredObject.h"

using TItemPtr = std::unique_ptr<TObject>;

class TCollError : public std::runtime_error {
public:
    static constexpr int IndexOutOfRange = -1;
    static constexpr int CapacityOutOfRange = -2;

    TCollError(int code, int64_t info, const std::string& className);
    const int Code;
    const int64_t Info;
};

// Told when the items of a collection it watches change, for an index kept over records that
// each hold such a collection: once before the change, with the collection as it was, and once
// after it. tag is what the watcher gave SetWatcher.
class TCollWatcher {
public:
    virtual void CollChanging(const TObject* tag) = 0;
    virtual void CollChanged(const TObject* tag) = 0;

protected:
    ~TCollWatcher() = default;
};

class TColl : public TAdvCpObject {
public:
    static constexpr int64_t MaxCapacity = 0x0FFFFFFF;

    TColl();
    ~TColl() override;
    TColl(const TColl&) = delete;
    TColl& operator=(const TColl&) = delete;

    // Slots added when the array is full; below 1 it grows by one.
    int32_t GrowBy = 64;

    // Items taken in but not yet placed count too, without placing them.
    int64_t Count() const {
        if (!unsettled_.load(std::memory_order_acquire)) return static_cast<int64_t>(items_.size());
        std::lock_guard<std::recursive_mutex> lock(lock_);
        return static_cast<int64_t>(items_.size() + waitingCount_);
    }
    int64_t Capacity() const {
        Settle();
        return capacity_;
    }
    // Counts the changes of what the collection holds or of its order, for indexes built over
    // it: equal between two looks, nothing was added, removed, replaced or moved.
    uint64_t Changes() const { return changes_; }

    // GrowBy and Count as varints, then every item (WriteItem).
    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
    // A collection of this collection's own class and settings holding copies of the items.
    std::unique_ptr<TAdvCpObject> Copy() const override;
    std::unique_ptr<TColl> CopyColl() const;
    // Frees the target's items, then appends copies of ours.
    void CopyTo(TColl& target) const;

    virtual TItemPtr CopyItem(const TObject* item) const;
    virtual void WriteItem(TxStream& stream, const TObject* item) const;
    // nil for a skipped record.
    virtual TItemPtr ReadItem(TxStream& stream);
    // By pointer identity; -1 when absent.
    virtual int64_t IndexOf(const TObject* item) const;
    // Appends. Returns nil when stored, else the refused item (sorted collections).
    virtual TItemPtr Insert(TItemPtr item);
    virtual uint32_t ItemCrc(const TObject* item, uint32_t crc) const;
    // Folds ItemCrc over the items; callers start from -1 and compare two results.
    virtual uint32_t CalcCrc(uint32_t start) const;

    template <typename Action> void ForEach(Action&& action) const {
        Settle();
        for (const TItemPtr& item : items_) action(item.get());
    }

    TObject* ItemAt(int64_t index) const;
    template <typename T> T* At(int64_t index) const { return static_cast<T*>(ItemAt(index)); }
    [[nodiscard]] TItemPtr DeleteAt(int64_t index);
    void FreeAt(int64_t index) { DeleteAt(index).reset(); }
    void InsertAt(int64_t index, TItemPtr item);
    // Replaces the item and hands the old one back.
    [[nodiscard]] TItemPtr SetItemAt(int64_t index, TItemPtr item);
    // Appends without the virtual Insert: a sorted collection is not kept in order by it.
    void Add(TItemPtr item) { InsertAt(Count(), std::move(item)); }
    // An absent item raises index out of range.
    [[nodiscard]] TItemPtr Delete(const TObject* item);
    void DeleteAndFree(const TObject* item) { Delete(item).reset(); }
    // Empties the collection (capacity kept) and hands every item back.
    std::vector<TItemPtr> DeleteAll();
    void FreeAll();
    // Removes the nil items.
    void Pack();
    void SetCapacity(int64_t n);
    void MoveItem(int64_t from, int64_t to);
    // Inserts every item of other here; the items this collection refuses stay in other.
    void TakeAll(TColl& other);

    // Not stable. compare (a, b) < 0 puts a first.
    template <typename Compare> void Sort(Compare compare) {
        Settle();
        ++changes_;
        std::sort(items_.begin(), items_.end(),
                  [&](const TItemPtr& a, const TItemPtr& b) { return compare(a.get(), b.get()) < 0; });
        ItemsReordered();
    }

    // One watcher at a time; nil ends the watching. A collection being destroyed tells no one.
    void SetWatcher(TCollWatcher* watcher, const TObject* tag) {
        watcher_ = watcher;
        watchTag_ = tag;
    }

    // Re-entrant for the thread that holds it.
    void Lock() const { lock_.lock(); }
    void Unlock() const { lock_.unlock(); }
    [[nodiscard]] std::unique_lock<std::recursive_mutex> Locked() const {
        return std::unique_lock<std::recursive_mutex>(lock_);
    }

protected:
    // A new empty collection of this class; every collection class with a class of its own
    // overrides it (Copy checks that it did).
    virtual std::unique_ptr<TColl> CloneEmpty() const;
    // Copies the settings (GrowBy, sort flags, ...) to a collection of the same class.
    virtual void CopySettingsTo(TColl& target) const;
    [[noreturn]] void Fail(int code, int64_t info) const;
    void CheckIndex(int64_t index) const;

    // For a collection that keeps an index over its items: an item has come in (it is in the
    // collection when told), one has gone (it is out, not yet freed), all are about to go, the
    // order changed. The base does nothing.
    virtual void ItemEntered(const TObject* /*item*/) {}
    virtual void ItemLeft(const TObject* /*item*/) {}
    virtual void ItemsLeaving() {}
    virtual void ItemsReordered() {}
    // Around every change of what the collection holds: tell the watcher.
    bool Watched() const { return watcher_ != nullptr; }
    void NotifyChanging() const {
        if (watcher_) watcher_->CollChanging(watchTag_);
    }
    void NotifyChanged() const {
        if (watcher_) watcher_->CollChanged(watchTag_);
    }

    // A collection may take items in faster than it places them (a sorted one merges a batch of
    // inserts at once): it marks itself unsettled, and every operation that looks at the items
    // first has SettleItems place them, under the collection's lock, so that readers on several
    // threads stay safe.
    void Settle() const {
        if (unsettled_.load(std::memory_order_acquire)) SettleNow();
    }
    // One more item taken in and not yet placed.
    void MarkUnsettled() {
        ++changes_;
        ++waitingCount_;
        unsettled_.store(true, std::memory_order_release);
    }
    bool Unsettled() const { return unsettled_.load(std::memory_order_acquire); }
    virtual void SettleItems() {}
    // The items placed so far, for SettleItems and the searches that must not settle.
    std::vector<TItemPtr>& PlacedItems() { return items_; }
    const std::vector<TItemPtr>& PlacedItems() const { return items_; }
    // Grows the capacity as inserting one item after another up to count items would.
    void GrowFor(int64_t count);

private:
    void Grow();
    void SettleNow() const;

    std::vector<TItemPtr> items_;
    int64_t capacity_ = 0;
    uint64_t changes_ = 0;
    mutable std::recursive_mutex lock_;
    mutable std::atomic<bool> unsettled_{false};
    mutable size_t waitingCount_ = 0;
    mutable bool settling_ = false;
    TCollWatcher* watcher_ = nullptr;
    const TObject* watchTag_ = nullptr;
};

// Frees the object a shared reference points to; of two threads racing for the same
// reference, exactly one frees it.
template <typename T> void FreeObject(std::atomic<T*>& ref) {
    delete ref.exchange(nullptr);
}
template <typename T> void FreeObject(std::unique_ptr<T>& ref) {
    ref.reset();
}

inline int64_t CollCount(const TColl* c) {
    return c ? c->Count() : 0;
}
inline int64_t CollLastIndex(const TColl* c) {
    return CollCount(c) - 1;
}
inline std::vector<TItemPtr> CollDeleteAll(TColl* c) {
    return c ? c->DeleteAll() : std::vector<TItemPtr>{};
}
// Moves src's item at index into dst by dst's Insert; index -1 does nothing. An item that dst
// refuses stays in src. True when the item moved.
bool CollMoveItem(TColl& src, TColl& dst, int64_t index);
// A collection shared between threads from the start.
std::unique_ptr<TColl> NewSyncColl();

struct TIntArray {
    std::vector<int32_t> Items;
    int64_t Count() const { return static_cast<int64_t>(Items.size()); }
};
inline void IntArrayAdd(TIntArray& a, int32_t v) {
    a.Items.push_back(v);
}
inline void IntArrayFree(TIntArray& a) {
    a.Items = {};
}
