#pragma once
// Streamable objects. A record in a stored file is the class id as a varint, the id XOR $33 as a
// varint, the body length as 32 bits little-endian and the body that the object's Store wrote;
// TxStream::WriteObject and TxStream::ReadObject write and read it through the class registry
// (core/coll/StreamRegistry.h).

#include <memory>
#include <typeinfo>

#include "core/base/ClassName.h"
#include "core/base/TObject.h"
#include "core/io/Streams.h"
#include "core/text/GlobalFail.h"

constexpr uint32_t StreamIdCheckXor = 0x33;

// Loaded by default construction followed by Load, so that Load is dispatched to the class
// being read (a constructor could not reach the overrides of a derived class).
class TAdvObject : public TObject {
public:
    virtual void Load(TxStream& stream) = 0;
    virtual void Store(TxStream& stream) const = 0;
    const TAdvObject* AsStreamable() const final { return this; }
};

class TAdvCpObject : public TAdvObject {
public:
    // A new object of the same class with the same contents.
    virtual std::unique_ptr<TAdvCpObject> Copy() const = 0;
};

// Copyable but never stored.
class TAdvCpOnlyObject : public TAdvCpObject {
public:
    void Load(TxStream&) final {
        GlobalFail("Attemp to load %s which is TAdvCpOnlyObject", ClassNameOf(*this));
    }
    void Store(TxStream&) const final {
        GlobalFail("Attemp to store %s which is TAdvCpOnlyObject", ClassNameOf(*this));
    }
};

// Copy with the static type kept: the copy of a T is a T.
template <typename T> std::unique_ptr<T> CopyOf(const T& obj) {
    std::unique_ptr<TAdvCpObject> copy = obj.Copy();
    T* typed = dynamic_cast<T*>(copy.get());
    if (!typed)
        GlobalFail("%s.Copy gives %s", ClassNameOf(obj), copy ? ClassNameOf(*copy) : std::string("nil"));
    copy.release();
    return std::unique_ptr<T>(typed);
}
