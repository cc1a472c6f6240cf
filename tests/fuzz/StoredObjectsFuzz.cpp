// The stored-object reader over any bytes: records of collections, string lists and a record of
// every field kind read from a memory stream until the end or the first bad record (raised as
// EGlobalFailure, nothing else). What was read stores, and reads back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/coll/StreamRegistry.h"
#include "core/coll/StringColl.h"
#include "core/io/MemStreams.h"
#include "core/io/StreamClassIds.h"
#include "core/text/GlobalFail.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

// Every field kind of the format, with an object nested in it and a flag to be dropped.
class TFieldsRec : public TAdvCpObject {
public:
    void Load(TxStream& s) override {
        Int = s.ReadInt();
        Str = s.ReadStr();
        Byte = s.ReadByte();
        Fixed = s.ReadUInt32LE("TFieldsRec");
        Inner = s.ReadObject();
        if (Byte == 0xDD) s.DiscardLoaded = true;
    }
    void Store(TxStream& s) const override {
        s.WriteInt(Int);
        s.WriteStr(Str);
        s.WriteByte(Byte);
        s.WriteUInt32LE(Fixed, "TFieldsRec");
        if (Inner) {
            s.WriteObject(*Inner);
        } else {
            // A record of a class nobody registered: it reads back as nil again.
            s.WriteVarint(UnknownId);
            s.WriteVarint(UnknownId ^ StreamIdCheckXor);
            s.WriteUInt32LE(0, "TFieldsRec");
        }
    }
    std::unique_ptr<TAdvCpObject> Copy() const override {
        auto copy = std::make_unique<TFieldsRec>();
        copy->Int = Int;
        copy->Str = Str;
        copy->Byte = Byte;
        copy->Fixed = Fixed;
        // Every registered class is copyable.
        if (Inner) copy->Inner = dynamic_cast<const TAdvCpObject&>(*Inner).Copy();
        return copy;
    }

    static constexpr uint32_t UnknownId = 7;
    int32_t Int = 0;
    std::string Str;
    uint8_t Byte = 0;
    uint32_t Fixed = 0;
    std::unique_ptr<TAdvObject> Inner;
};

constexpr int32_t FieldsRecId = 9001;

std::vector<std::unique_ptr<TAdvObject>> ReadAll(TxStream& s) {
    std::vector<std::unique_ptr<TAdvObject>> objects;
    try {
        while (s.BytesLeft() > 0)
            if (auto obj = s.ReadObject()) objects.push_back(std::move(obj));
    } catch (const EGlobalFailure&) {
        // A bad record ends the file; what was read before it stays.
    }
    return objects;
}

std::string StoreAll(const std::vector<std::unique_ptr<TAdvObject>>& objects) {
    TxMemoryStream out;
    for (const auto& obj : objects) out.WriteObject(*obj);
    return std::string(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    RegisterStreamClass<TColl>(StreamClassId::Coll);
    RegisterStreamClass<TStringColl>(StreamClassId::StringColl);
    RegisterStreamClass<TStationDataColl>(StreamClassId::StationDataColl);
    RegisterStreamClass<TFieldsRec>(FieldsRecId);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TxCustomMemoryStream in;
    in.SetPointer(data, static_cast<int64_t>(size));
    const auto objects = ReadAll(in);
    const std::string stored = StoreAll(objects);

    TxCustomMemoryStream again;
    again.SetPointer(stored.data(), static_cast<int64_t>(stored.size()));
    std::vector<std::unique_ptr<TAdvObject>> reread;
    try {
        while (again.BytesLeft() > 0) reread.push_back(again.ReadObject());
    } catch (const EGlobalFailure& e) {
        FuzzCheck(false, e.what());
    }
    FuzzCheck(reread.size() == objects.size(), "every stored object reads back");
    FuzzCheck(StoreAll(reread) == stored, "what was read back stores to the same bytes");

    for (const auto& obj : objects)
        if (const auto* coll = dynamic_cast<const TColl*>(obj.get())) {
            auto copy = coll->CopyColl();
            FuzzCheck(copy->CalcCrc(0xFFFFFFFF) == coll->CalcCrc(0xFFFFFFFF), "a copy has the same CRC");
            TxMemoryStream a, b;
            a.WriteObject(*coll);
            b.WriteObject(*copy);
            FuzzCheck(a.Size() == b.Size() && std::equal(a.Memory(), a.Memory() + a.Size(), b.Memory()),
                      "a copy stores as its original");
        }
    return 0;
}
