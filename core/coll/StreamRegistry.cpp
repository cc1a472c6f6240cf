/*
 * Stores objects as records and turns such records back into objects. A record is the class id,
 * the same id XORed with a constant as a check, a four-byte little-endian body length and the body
 * that Store writes. WriteObject gets the id from the object's runtime type, through a per-thread
 * cache in front of the locked registry; ReadObject goes from the id to the registered load
 * function. Writing an unregistered class is an error, while reading an unknown id skips the
 * record by its length.
 */
#include "core/coll/StreamRegistry.h"

#include <array>
#include <atomic>
#include <cstring>
#include <typeinfo>

#include "core/text/GlobalFail.h"

namespace {

// Counts the registrations; a looked-up class id is good while it stands still.
std::atomic<uint64_t> registrations{0};

// The ids this thread looked up, by the address of the class's type info: a save writes hundreds
// of thousands of records of a few classes and should not take the registry's lock for each.
struct TKnownId {
    const std::type_info* Type = nullptr;
    uint64_t Registrations = 0;
    int32_t Id = 0;
};
thread_local std::array<TKnownId, 64> knownIds;

int32_t StreamIdOf(const TAdvObject& obj) {
    const std::type_info& type = typeid(obj);
    const uint64_t now = registrations.load(std::memory_order_acquire);
    // Address 0x1230 gives 0x123, which is 291, and so slot 35. Classes that share a slot evict
    // each other, which costs lookups but no wrong id, as the whole address is compared.
    TKnownId& known = knownIds[(reinterpret_cast<uintptr_t>(&type) >> 4) % knownIds.size()];
    if (known.Type == &type && known.Registrations == now) return known.Id;
    TioRecColl& registry = StreamRegistry();
    auto guard = registry.Locked();
    const TioRec* rec = registry.FindClass(type);
    if (!rec) GlobalFail("Writing unregistered class %s", ClassNameOf(obj));
    // Read again under the lock, which RegisterStreamClass holds while it inserts and counts, so
    // the number matches the registry just searched.
    known = {&type, registrations.load(std::memory_order_relaxed), rec->StreamId};
    return rec->StreamId;
}

} // namespace

const TioRec* TioRecColl::FindClass(std::type_index classRef) const {
    if (indexedChanges_ != Changes()) {
        byClass_.clear();
        // The items stand in id order and emplace keeps an entry already there, so a class
        // registered under ids 7 and 3 is written as 3.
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
        if (known->ClassRef == classRef) return;
        GlobalFail("Stream class id %d of %s is taken by %s", id, className, known->ClassName);
    }
    registry.Insert(std::make_unique<TioRec>(classRef, className, load, id)).reset();
    registrations.fetch_add(1, std::memory_order_release);
}

void TxStream::WriteObject(const TAdvObject& obj) {
    const int32_t id = StreamIdOf(obj);
    // The id, its check and room for the body length in one write.
    uint8_t header[2 * MaxVarintSize + 4] = {};
    uint8_t* at = PlaceRoom(sizeof header);
    uint8_t* out = at ? at : header;
    size_t n = EncodeVarint(static_cast<uint32_t>(id), out);
    n += EncodeVarint(static_cast<uint32_t>(id) ^ StreamIdCheckXor, out + n);
    const int64_t start = GetPos();
    if (at) {
        std::memset(at + n, 0, 4);
        Placed(n + 4);
    } else {
        WriteExact(header, n + 4, "TxStream.WriteObject");
    }
    // With start 100 and n 3 the length field is at 103; if the body ends at 127, its length is
    // 127 - 103 - 4 = 20.
    const int64_t lengthAt = start + static_cast<int64_t>(n);
    obj.Store(*this);
    int64_t end = GetPos();
    int64_t length = end - lengthAt - 4;
    if (start < 0 || end < 0 || length < 0 || length > int64_t(0xFFFFFFFF))
        GlobalFail("TxStream.WriteObject: cannot place the body length of %s", ClassNameOf(obj));
    const auto v = static_cast<uint32_t>(length);
    const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                              static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    if (!OverwriteLength(lengthAt, bytes)) GlobalFail("TxStream.WriteObject: cannot place the body length");
}

// Null after a failed id check leaves the stream just behind the two varints; null for an unknown
// id or a discarded object leaves it at the record's end.
std::unique_ptr<TAdvObject> TxStream::ReadObject() {
    uint32_t id = ReadVarint();
    uint32_t check = ReadVarint();
    if (check != (id ^ StreamIdCheckXor)) return nullptr;
    uint32_t length = ReadUInt32LE("TxStream.ReadObject");
    int64_t bodyAt = GetPos();
    int64_t left = BytesLeft();
    if (bodyAt < 0 || (left >= 0 && length > left))
        GlobalFail("TxStream.ReadObject: record %d of %d bytes runs past the end of the stream", id, length);
    int64_t bodyEnd = bodyAt + length;

    TLoadFn load = nullptr;
    std::string className;
    {
        // Function and name are copied out so that the lock is released before the load runs,
        // which may read nested records and lock again.
        TioRecColl& registry = StreamRegistry();
        auto guard = registry.Locked();
        if (const TioRec* rec = registry.Find(static_cast<int32_t>(id))) {
            load = rec->Load;
            className = rec->ClassName;
        }
    }
    if (!load) {
        if (SetPos(bodyEnd) != bodyEnd) GlobalFail("TxStream.ReadObject: cannot skip record %d", id);
        return nullptr;
    }
    if (objectDepth_ >= MaxObjectDepth)
        GlobalFail("TxStream.ReadObject: %s nested deeper than %d records", className, MaxObjectDepth);
    struct TDepth {
        int& depth;
        explicit TDepth(int& d) : depth(++d) {}
        ~TDepth() { --depth; }
    } depth(objectDepth_);
    std::unique_ptr<TAdvObject> obj = load(*this);
    if (GetPos() != bodyEnd) GlobalFail("Error loading %s", className);
    if (DiscardLoaded) {
        // Cleared so that the flag drops this object only, not an enclosing or later one.
        DiscardLoaded = false;
        return nullptr;
    }
    return obj;
}
