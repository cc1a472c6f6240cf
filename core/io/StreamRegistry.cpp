/*
 * Maps class ids to loaders, and writes and reads objects as records that carry their length. A
 * class must be registered before its objects are written or loaded. WriteObject finds the id by
 * the object's dynamic type, ReadObject the loader by the id. Both hold the registry lock only for
 * the lookup and copy out what they need, so Store and the loader run without it and may handle
 * nested objects.
 */
#include "core/io/StreamRegistry.h"

#include "core/base/GlobalFail.h"

// The index is rebuilt when the collection's change count has moved. That alters members inside a
// const method, so WriteObject calls it under the registry lock. For a class with several ids the
// first entry counts.
const TioRec* TioRecColl::FindClass(std::type_index classRef) const {
    if (indexedChanges_ != Changes()) {
        byClass_.clear();
        for (int64_t i = 0; i < Count(); ++i) byClass_.emplace(At(i)->ClassRef, At(i));
        indexedChanges_ = Changes();
    }
    auto found = byClass_.find(classRef);
    return found == byClass_.end() ? nullptr : found->second;
}

TioRecColl& StreamRegistry() {
    static TioRecColl registry;
    return registry;
}

void RegisterStreamClass(std::type_index classRef, const std::string& className, TLoadFn load, int32_t id) {
    TioRecColl& registry = StreamRegistry();
    auto guard = registry.Locked();
    if (const TioRec* known = registry.Find(id)) {
        // Registering the same pair again has no effect; two classes under one id would make
        // stored records ambiguous.
        if (known->ClassRef == classRef) return;
        GlobalFail("Stream class id %d of %s is taken by %s", id, className, known->ClassName);
    }
    registry.Insert(std::make_unique<TioRec>(classRef, className, load, id)).reset();
}

void TxStream::WriteObject(const TAdvObject& obj) {
    int32_t id;
    {
        TioRecColl& registry = StreamRegistry();
        auto guard = registry.Locked();
        const TioRec* rec = registry.FindClass(typeid(obj));
        if (!rec) GlobalFail("Writing unregistered class %s", ClassNameOf(obj));
        id = rec->StreamId;
    }
    WriteVarint(static_cast<uint32_t>(id));
    WriteVarint(static_cast<uint32_t>(id) ^ StreamIdCheckXor);
    int64_t lengthAt = GetPos();
    // Holds the place of the length until the body is written, so the stream must be able to seek.
    // With lengthAt 2 and end 16, the length is 16 - 2 - 4 = 10.
    WriteUInt32LE(0, "TxStream.WriteObject");
    obj.Store(*this);
    int64_t end = GetPos();
    int64_t length = end - lengthAt - 4;
    if (lengthAt < 0 || end < 0 || length < 0 || length > int64_t(0xFFFFFFFF))
        GlobalFail("TxStream.WriteObject: cannot place the body length of %s", ClassNameOf(obj));
    if (SetPos(lengthAt) != lengthAt) GlobalFail("TxStream.WriteObject: seek failed");
    WriteUInt32LE(static_cast<uint32_t>(length), "TxStream.WriteObject");
    if (SetPos(end) != end) GlobalFail("TxStream.WriteObject: seek failed");
}

std::unique_ptr<TAdvObject> TxStream::ReadObject() {
    uint32_t id = ReadVarint();
    uint32_t check = ReadVarint();
    if (check != (id ^ StreamIdCheckXor)) return nullptr;
    uint32_t length = ReadUInt32LE("TxStream.ReadObject");
    int64_t bodyAt = GetPos();
    // A negative value turns off the length test; the position check after loading still applies.
    int64_t left = BytesLeft();
    if (bodyAt < 0 || (left >= 0 && length > left))
        GlobalFail("TxStream.ReadObject: record %d of %d bytes runs past the end of the stream", id, length);
    int64_t bodyEnd = bodyAt + length;

    TLoadFn load = nullptr;
    std::string className;
    {
        TioRecColl& registry = StreamRegistry();
        auto guard = registry.Locked();
        if (const TioRec* rec = registry.Find(static_cast<int32_t>(id))) {
            load = rec->Load;
            className = rec->ClassName;
        }
    }
    if (!load) {
        // The stored length lets an unknown record be passed over, which leaves the stream at
        // whatever follows it.
        if (SetPos(bodyEnd) != bodyEnd) GlobalFail("TxStream.ReadObject: cannot skip record %d", id);
        return nullptr;
    }
    if (objectDepth_ >= MaxObjectDepth)
        GlobalFail("TxStream.ReadObject: %s nested deeper than %d records", className, MaxObjectDepth);
    // The destructor lowers the depth again on a return and on an exception alike.
    struct TDepth {
        int& depth;
        explicit TDepth(int& d) : depth(++d) {}
        ~TDepth() { --depth; }
    } depth(objectDepth_);
    std::unique_ptr<TAdvObject> obj = load(*this);
    // A loader must consume exactly the stored body, or the next record would be read from the
    // wrong place.
    if (GetPos() != bodyEnd) GlobalFail("Error loading %s", className);
    if (DiscardLoaded) {
        DiscardLoaded = false;
        return nullptr;
    }
    return obj;
}
