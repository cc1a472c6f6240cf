#pragma once
// The registry of stream class ids: it turns a stored record back into an object of the class
// that wrote it. Every streamable class is registered at start-up by the module that owns it;
// afterwards the registry is only read.

#include <cstdint>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "core/base/ClassName.h"
#include "core/coll/SortedColl.h"
#include "core/io/StoredObject.h"

using TLoadFn = std::unique_ptr<TAdvObject> (*)(TxStream& stream);

class TioRec : public TObject {
public:
    TioRec(std::type_index classRef, std::string className, TLoadFn load, int32_t streamId)
        : ClassRef(classRef), ClassName(std::move(className)), Load(load), StreamId(streamId) {}
    std::type_index ClassRef;
    std::string ClassName;
    TLoadFn Load;
    int32_t StreamId;
};

class TioRecColl : public TSortedCollOf<TioRec, int32_t> {
public:
    // The first registration of the class, nil when none; looked up by the caller under the
    // collection's lock in an index rebuilt after each registration.
    const TioRec* FindClass(std::type_index classRef) const;

protected:
    const int32_t& KeyOfItem(const TioRec& rec) const override { return rec.StreamId; }
    int CompareKeys(const int32_t& a, const int32_t& b) const override { return CompareValues(a, b); }
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TioRecColl>(); }

private:
    mutable std::unordered_map<std::type_index, const TioRec*> byClass_;
    mutable uint64_t indexedChanges_ = ~uint64_t{0};
};

// The one registry of the program.
TioRecColl& StreamRegistry();

// Registering a class again under its id changes nothing; another class under a taken id is an
// internal error.
void RegisterStreamClass(std::type_index classRef, const std::string& className, TLoadFn load, int32_t id);

template <typename T> std::unique_ptr<TAdvObject> LoadStreamObject(TxStream& stream) {
    auto obj = std::make_unique<T>();
    obj->Load(stream);
    return obj;
}

template <typename T> void RegisterStreamClass(int32_t id) {
    RegisterStreamClass(typeid(T), ClassNameOf(typeid(T)), &LoadStreamObject<T>, id);
}
