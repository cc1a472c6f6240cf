/*
 * Supplies a copyable, streamable record, a collection that sorts such records by number, and the
 * ids under which both are registered for streaming. A test calls RegisterTestClasses before it
 * relies on those ids, and builds its records with Rec.
 */
#pragma once
// Small streamable records for the collection and stored-object tests. Live counts the objects
// in existence, so a test can see that nothing leaked and nothing was freed twice.

#include <cstdint>
#include <memory>
#include <string>

#include "core/coll/SortedColl.h"
#include "core/coll/StreamRegistry.h"
#include "core/io/StoredObject.h"
#include "core/io/StreamClassIds.h"

class TTestRec : public TAdvCpObject {
public:
    // A plain int, so records must not be made or freed on several threads at once.
    static inline int Live = 0;

    TTestRec() { ++Live; }
    TTestRec(int32_t value, std::string name) : Value(value), Name(std::move(name)) { ++Live; }
    // Written out because a generated copy constructor would skip the count while the destructor
    // still lowered it, leaving Live below zero.
    TTestRec(const TTestRec& o) : TAdvCpObject(o), Value(o.Value), Name(o.Name) { ++Live; }
    ~TTestRec() override { --Live; }

    void Load(TxStream& s) override {
        // The fields must be read in the order Store writes them, number first, as nothing in the
        // stream names them.
        Value = s.ReadInt();
        Name = s.ReadStr();
    }
    void Store(TxStream& s) const override {
        s.WriteInt(Value);
        s.WriteStr(Name);
    }
    std::unique_ptr<TAdvCpObject> Copy() const override { return std::make_unique<TTestRec>(*this); }

    int32_t Value = 0;
    std::string Name;
};

// Sorted by Value.
class TTestRecColl : public TSortedCollOf<TTestRec, int32_t> {
protected:
    // The key is a reference into the record itself, so changing Value while the record is in the
    // collection would break the sort order.
    const int32_t& KeyOfItem(const TTestRec& r) const override { return r.Value; }
    int CompareKeys(const int32_t& a, const int32_t& b) const override { return CompareValues(a, b); }
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TTestRecColl>(); }
};

constexpr int32_t TestRecId = 9001;
constexpr int32_t TestRecCollId = 9002;

inline void RegisterTestClasses() {
    RegisterStreamClass<TColl>(StreamClassId::Coll);
    RegisterStreamClass<TTestRec>(TestRecId);
    RegisterStreamClass<TTestRecColl>(TestRecCollId);
}

inline std::unique_ptr<TTestRec> Rec(int32_t value, std::string name = "") {
    return std::make_unique<TTestRec>(value, std::move(name));
}
