/*
 * Implements an owning array of objects that can be stored, copied and watched. Changes to the
 * items follow one pattern: place the waiting items, check the index, tell the watcher, count the
 * change, alter the array, tell the item hooks and then the watcher again. Capacity is a count of
 * slots kept apart from the vector's real memory. Derived classes may hold inserted items back;
 * Settle has them placed under the lock before an operation looks at positions.
 */
#include "core/coll/Collections.h"

#include <typeinfo>

#include "core/base/ClassName.h"
#include "core/text/Format.h"
#include "core/text/GlobalFail.h"

namespace {

constexpr size_t PrefetchAhead = 8;

} // namespace

TCollError::TCollError(int code, int64_t info, const std::string& className)
    : std::runtime_error(Format("Coll Error. Code = %d, Info = %d, Class = %s", code, info, className)),
      Code(code), Info(info) {}

TColl::TColl() {
    SetCapacity(32);
}

TColl::~TColl() {
    // Cleared first, so that the FreeAll below does not call a watcher.
    watcher_ = nullptr;
    FreeAll();
}

void TColl::Fail(int code, int64_t info) const {
    throw TCollError(code, info, ClassNameOf(*this));
}

void TColl::CheckIndex(int64_t index) const {
    // Waiting items have no position yet, so they are placed before the index is compared with the
    // count.
    Settle();
    if (index < 0 || index >= Count()) Fail(TCollError::IndexOutOfRange, index);
}

void TColl::Load(TxStream& stream) {
    FreeAll();
    GrowBy = static_cast<int32_t>(stream.ReadVarint());
    // Every item takes at least one byte, so what is left of the stream bounds both the
    // capacity and the count: a garbled header can neither exhaust memory nor loop for long.
    int64_t left = std::max<int64_t>(stream.BytesLeft(), 0);
    // With GrowBy 64 and 1000 bytes left this gives 128 slots; with 50 bytes left, 50. Add raises
    // it later if more items come.
    capacity_ = std::min({std::max<int64_t>(int64_t(2) * GrowBy, 0), left, MaxCapacity});
    uint32_t n = stream.ReadVarint();
    left = stream.BytesLeft();
    if (left >= 0 && n > left)
        GlobalFail("Error loading %s: %d items in %d bytes", ClassNameOf(*this), n, left);
    // The slots count as twice GrowBy, but the memory is what the stream holds: a configuration
    // keeps thousands of one-address lists.
    std::vector<TItemPtr>().swap(items_);
    items_.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        TItemPtr item = ReadItem(stream);
        // Add keeps the order of the stream and bypasses a derived Insert, which could refuse
        // items. Skipped records are dropped, so the final count can be below n.
        if (item) Add(std::move(item));
    }
}

void TColl::Store(TxStream& stream) const {
    Settle();
    stream.WriteVarint(static_cast<uint32_t>(GrowBy));
    stream.WriteVarint(static_cast<uint32_t>(Count()));
    // The items lie all over the heap: each is fetched a few items ahead, so that writing a
    // large collection does not wait on the memory for every one.
    for (size_t i = 0; i < items_.size(); ++i) {
        // Writing item 0 fetches item 8, item 1 fetches item 9; the last eight have nothing ahead
        // to fetch.
        if (i + PrefetchAhead < items_.size()) __builtin_prefetch(items_[i + PrefetchAhead].get());
        WriteItem(stream, items_[i].get());
    }
}

std::unique_ptr<TAdvCpObject> TColl::Copy() const {
    return CopyColl();
}

std::unique_ptr<TColl> TColl::CopyColl() const {
    std::unique_ptr<TColl> copy = CloneEmpty();
    const TColl& made = *copy;
    // A derived class that does not override CloneEmpty would get a copy of its base class,
    // without its own behaviour; this stops it before any item is copied.
    if (typeid(made) != typeid(*this))
        GlobalFail("%s.Copy: CloneEmpty gives %s", ClassNameOf(*this), ClassNameOf(*copy));
    // Settings go first, so the target already has its GrowBy when the items are added.
    CopySettingsTo(*copy);
    CopyTo(*copy);
    return copy;
}

std::unique_ptr<TColl> TColl::CloneEmpty() const {
    return std::make_unique<TColl>();
}

void TColl::CopySettingsTo(TColl& target) const {
    target.GrowBy = GrowBy;
}

void TColl::CopyTo(TColl& target) const {
    Settle();
    target.FreeAll();
    if (target.capacity_ < Count()) target.SetCapacity(Count());
    for (const TItemPtr& item : items_) target.Add(CopyItem(item.get()));
}

TItemPtr TColl::CopyItem(const TObject* item) const {
    if (!item) return nullptr;
    const auto* copyable = dynamic_cast<const TAdvCpObject*>(item);
    if (!copyable) GlobalFail("%s.CopyItem: %s cannot be copied", ClassNameOf(*this), ClassNameOf(*item));
    return copyable->Copy();
}

void TColl::WriteItem(TxStream& stream, const TObject* item) const {
    const TAdvObject* storable = item ? item->AsStreamable() : nullptr;
    // A nil item fails here as well, so a collection that may hold nil needs Pack before Store, or
    // its own WriteItem.
    if (!storable)
        GlobalFail("Writing unregistered class %s", item ? ClassNameOf(*item) : std::string("nil"));
    stream.WriteObject(*storable);
}

TItemPtr TColl::ReadItem(TxStream& stream) {
    return stream.ReadObject();
}

int64_t TColl::IndexOf(const TObject* item) const {
    Settle();
    // Here nil finds the first empty slot.
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return static_cast<int64_t>(i);
    return -1;
}

TItemPtr TColl::Insert(TItemPtr item) {
    Add(std::move(item));
    return nullptr;
}

uint32_t TColl::ItemCrc(const TObject*, uint32_t crc) const {
    // Leaves the value as it is, so CalcCrc returns its start value unless a derived class
    // overrides this.
    return crc;
}

uint32_t TColl::CalcCrc(uint32_t start) const {
    Settle();
    uint32_t crc = start;
    for (const TItemPtr& item : items_) crc = ItemCrc(item.get(), crc);
    return crc;
}

TObject* TColl::ItemAt(int64_t index) const {
    CheckIndex(index);
    return items_[static_cast<size_t>(index)].get();
}

TItemPtr TColl::DeleteAt(int64_t index) {
    CheckIndex(index);
    NotifyChanging();
    ++changes_;
    auto at = items_.begin() + index;
    TItemPtr item = std::move(*at);
    items_.erase(at);
    // Told after the erase, so an index kept by a derived class sees the collection without the
    // item, while the item itself is still alive.
    if (item) ItemLeft(item.get());
    NotifyChanged();
    return item;
}

void TColl::Grow() {
    int64_t wanted = capacity_ + std::max<int32_t>(GrowBy, 1);
    if (capacity_ >= MaxCapacity) Fail(TCollError::CapacityOutOfRange, wanted);
    // The last step is cut short at MaxCapacity; only a full collection already at that limit
    // fails.
    SetCapacity(std::min(wanted, MaxCapacity));
}

void TColl::GrowFor(int64_t count) {
    if (count <= capacity_) return;
    const int64_t step = std::max<int32_t>(GrowBy, 1);
    // Rounds the shortfall up to whole steps. From 32 slots with GrowBy 64, a count of 100 lacks
    // 68, which takes two steps and gives 160, the same as 32, 96, 160 by single inserts.
    const int64_t wanted = capacity_ + (count - capacity_ + step - 1) / step * step;
    if (count > MaxCapacity) Fail(TCollError::CapacityOutOfRange, wanted);
    SetCapacity(std::min(wanted, MaxCapacity));
}

void TColl::SettleNow() const {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // SettleItems itself goes through operations that settle.
    if (settling_ || !unsettled_.load(std::memory_order_relaxed)) return;
    settling_ = true;
    try {
        // Settling changes only where the items stand, never what the collection holds.
        const_cast<TColl*>(this)->SettleItems();
    } catch (...) {
        // unsettled_ stays true after a failure, so the next operation tries again.
        settling_ = false;
        throw;
    }
    settling_ = false;
    // Reset before the release store: a thread that sees unsettled_ false also sees the placed
    // items and the zero count.
    waitingCount_ = 0;
    unsettled_.store(false, std::memory_order_release);
}

void TColl::InsertAt(int64_t index, TItemPtr item) {
    Settle();
    // An index equal to Count is allowed and appends.
    if (index < 0 || index > Count()) Fail(TCollError::IndexOutOfRange, index);
    NotifyChanging();
    ++changes_;
    if (Count() >= capacity_) Grow();
    // The raw pointer is kept because item is empty after the move.
    const TObject* entered = item.get();
    items_.insert(items_.begin() + index, std::move(item));
    if (entered) ItemEntered(entered);
    NotifyChanged();
}

TItemPtr TColl::SetItemAt(int64_t index, TItemPtr item) {
    CheckIndex(index);
    NotifyChanging();
    ++changes_;
    // After the swap the parameter holds the old item, which is reported as left and then
    // returned. A nil argument leaves an empty slot.
    items_[static_cast<size_t>(index)].swap(item);
    if (item) ItemLeft(item.get());
    if (const TObject* entered = items_[static_cast<size_t>(index)].get()) ItemEntered(entered);
    NotifyChanged();
    return item;
}

TItemPtr TColl::Delete(const TObject* item) {
    return DeleteAt(IndexOf(item));
}

std::vector<TItemPtr> TColl::DeleteAll() {
    Settle();
    NotifyChanging();
    // Called while the items are still in place, so an index over them can be dropped in one go
    // instead of item by item.
    ItemsLeaving();
    ++changes_;
    std::vector<TItemPtr> taken;
    taken.reserve(items_.size());
    for (TItemPtr& item : items_) taken.push_back(std::move(item));
    items_.clear();
    NotifyChanged();
    return taken;
}

void TColl::FreeAll() {
    Settle();
    NotifyChanging();
    ItemsLeaving();
    ++changes_;
    // Frees the items from first to last, an order that clear alone does not promise.
    for (TItemPtr& item : items_) item.reset();
    items_.clear();
    NotifyChanged();
}

void TColl::Pack() {
    Settle();
    NotifyChanging();
    ++changes_;
    // The hooks are not called, since they are not told of nil items when those come in either.
    std::erase_if(items_, [](const TItemPtr& item) { return !item; });
    NotifyChanged();
}

void TColl::SetCapacity(int64_t n) {
    Settle();
    if (n < Count() || n > MaxCapacity) Fail(TCollError::CapacityOutOfRange, n);
    // Memory for 32 items asked to hold 96 reserves 96; asked next for 160, it reserves 192, so a
    // later step to 192 moves nothing.
    if (n > static_cast<int64_t>(items_.capacity())) {
        // The slots are counted in steps of GrowBy, the memory behind them doubles: a list read
        // from a long file is not copied whole once every GrowBy lines.
        items_.reserve(std::max(static_cast<size_t>(n), items_.capacity() * 2));
    } else if (n < capacity_) {
        // Shrinking moves the items into a new vector, because reserve never gives memory back.
        std::vector<TItemPtr> smaller;
        smaller.reserve(static_cast<size_t>(n));
        for (TItemPtr& item : items_) smaller.push_back(std::move(item));
        items_.swap(smaller);
    }
    capacity_ = n;
}

void TColl::MoveItem(int64_t from, int64_t to) {
    if (from == to) return;
    // Checked before the delete, so a bad target leaves the item where it was. The target is the
    // final position: moving 0 to 2 in A B C D gives B C A D.
    if (to < 0 || to >= Count()) Fail(TCollError::IndexOutOfRange, 0);
    TItemPtr item = DeleteAt(from);
    InsertAt(to, std::move(item));
}

void TColl::TakeAll(TColl& other) {
    std::vector<TItemPtr> refused;
    for (TItemPtr& item : other.DeleteAll())
        if (TItemPtr back = Insert(std::move(item))) refused.push_back(std::move(back));
    // Refused items return only after the loop, through Add, and keep their relative order.
    for (TItemPtr& item : refused) other.Add(std::move(item));
}

bool CollMoveItem(TColl& src, TColl& dst, int64_t index) {
    if (index == -1) return false;
    TItemPtr item = src.DeleteAt(index);
    TItemPtr refused = dst.Insert(std::move(item));
    if (!refused) return true;
    // Goes back to the index it came from, so a refusal leaves the order of src unchanged.
    src.InsertAt(index, std::move(refused));
    return false;
}

std::unique_ptr<TColl> NewSyncColl() {
    // A plain TColl: inserting and deleting do not take its lock, so threads that share it hold
    // Lock or Locked around their work.
    return std::make_unique<TColl>();
}
