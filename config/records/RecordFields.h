#pragma once
// Helpers shared by the record classes: nested objects of an expected class, owned members that
// copy deeply, and the fixed-size fields of the stored bodies.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/base/xBase.h"
#include "core/coll/xColl.h"
#include "core/io/xIo.h"

// The next stored object of the stream, which must be a T; anything else (a skipped record, a bad
// check or another class) fails the load of the owner.
template <typename T> std::unique_ptr<T> ReadObjectAs(TxStream& stream, std::string_view owner) {
    std::unique_ptr<TAdvObject> obj = stream.ReadObject();
    T* typed = dynamic_cast<T*>(obj.get());
    if (!typed)
        GlobalFail("%s.Load: %s where %s was expected", owner,
                   obj ? ClassNameOf(*obj) : std::string("nothing"), ClassNameOf(typeid(T)));
    obj.release();
    return std::unique_ptr<T>(typed);
}

// An item read for a collection that holds only T (nil, a skipped record, passes).
template <typename T> TItemPtr RequireItem(TItemPtr item, std::string_view owner) {
    if (item && !dynamic_cast<T*>(item.get()))
        GlobalFail("%s.Load: %s where %s was expected", owner, ClassNameOf(*item), ClassNameOf(typeid(T)));
    return item;
}

// The item when it is one of the record classes of the list (old layouts included), else the
// load fails: consumers take the items as those classes.
template <typename... T> TItemPtr RequireItemOf(TItemPtr item, std::string_view owner) {
    if (item && !(dynamic_cast<T*>(item.get()) || ...))
        GlobalFail("%s.Load: %s is no record of this list", owner, ClassNameOf(*item));
    return item;
}

// A member object that its record owns and copies deeply with the record; never nil except after
// a move.
template <typename T> class TOwned {
public:
    TOwned() : p_(std::make_unique<T>()) {}
    explicit TOwned(std::unique_ptr<T> p) : p_(std::move(p)) {}
    TOwned(const TOwned& o) : p_(CopyOf(*o.p_)) {}
    TOwned& operator=(const TOwned& o) {
        if (this != &o) p_ = CopyOf(*o.p_);
        return *this;
    }
    TOwned(TOwned&&) noexcept = default;
    TOwned& operator=(TOwned&&) noexcept = default;

    T& operator*() const { return *p_; }
    T* operator->() const { return p_.get(); }
    T* get() const { return p_.get(); }
    void reset(std::unique_ptr<T> p) { p_ = std::move(p); }
    std::unique_ptr<T> release() { return std::move(p_); }

private:
    std::unique_ptr<T> p_;
};

inline void WriteInt32(TxStream& stream, int32_t v) {
    stream.WriteUInt32LE(static_cast<uint32_t>(v), "int32 field");
}
inline int32_t ReadInt32(TxStream& stream) {
    return static_cast<int32_t>(stream.ReadUInt32LE("int32 field"));
}

// A count as varint, then each id as int32.
void WriteIdArray(TxStream& stream, const std::vector<int32_t>& ids);
std::vector<int32_t> ReadIdArray(TxStream& stream);
