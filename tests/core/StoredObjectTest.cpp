/*
 * Checks how objects are stored in and loaded from streams. A record is the class number as a
 * varint, the same number XOR 0x33 as a check, a four-byte body length and the body; the number
 * selects the registered class that loads it. The tests compare exact bytes, read records back,
 * and then feed in unknown classes, bad checks, wrong lengths, cut or failing streams and extreme
 * nesting. A final test puts a plain stream and a lending one through the same steps and expects
 * equal results.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/coll/StreamRegistry.h"
#include "core/coll/StringColl.h"
#include "core/ftn/FidoAddress.h"
#include "core/io/MemStreams.h"
#include "core/io/StreamClassIds.h"
#include "core/text/GlobalFail.h"
#include "tests/core/FailingStream.h"
#include "tests/core/MemoryView.h"
#include "tests/core/TestRecords.h"

namespace {

using Bytes = std::vector<uint8_t>;

class TByteRec : public TAdvObject {
public:
    void Load(TxStream& s) override { Value = s.ReadByte(); }
    void Store(TxStream& s) const override { s.WriteByte(Value); }
    uint8_t Value = 0;
};

// Its Load leaves the last byte of its body unread.
class TGreedyStoreRec : public TAdvObject {
public:
    void Load(TxStream& s) override { s.ReadByte(); }
    void Store(TxStream& s) const override {
        s.WriteByte(1);
        s.WriteByte(2);
    }
};

// Asks to be dropped after loading.
class TDiscardedRec : public TAdvObject {
public:
    void Load(TxStream& s) override {
        s.ReadByte();
        // The request is left on the stream, not in the object, so the reader has to act on it and
        // clear it.
        s.DiscardLoaded = true;
    }
    void Store(TxStream& s) const override { s.WriteByte(0); }
};

class TUnregisteredRec : public TAdvObject {
public:
    void Load(TxStream&) override {}
    void Store(TxStream&) const override {}
};

class StoredObject : public testing::Test {
protected:
    // Runs before each test, so registering the same class under the same number again has to be
    // accepted.
    void SetUp() override {
        RegisterTestClasses();
        RegisterStreamClass<TStringColl>(StreamClassId::StringColl);
        RegisterStreamClass<TByteRec>(300);
        RegisterStreamClass<TGreedyStoreRec>(9101);
        RegisterStreamClass<TDiscardedRec>(9102);
    }
};

// Lends its room to the typed writes, as the stream of a configuration save does.
class TLendingStream : public TxMemoryStream {
public:
    TLendingStream() { LendRoom(); }
};

// A collection of records and a string list inside it: every kind of field of the format.
Bytes SampleRecords() {
    TColl c;
    c.GrowBy = 5;
    c.Add(Rec(-7, "minus seven"));
    auto strings = std::make_unique<TStringColl>();
    strings->Add("a");
    strings->Add("bc");
    c.Add(std::move(strings));
    c.Add(Rec(1 << 28, ""));
    TxMemoryStream out;
    // Only the bytes outlive this function; the collection and its items are freed on return, so
    // they don't count among the live records later.
    out.WriteObject(c);
    return BytesOf(out);
}

} // namespace

TEST_F(StoredObject, RecordGoldenBytes) {
    TByteRec small;
    small.Value = 5;
    TxMemoryStream out;
    out.WriteObject(small);
    // 300 and 300 XOR $33 = 287 as varints, the body length, the body.
    EXPECT_EQ(BytesOf(out), (Bytes{0x82, 0x2C, 0x82, 0x1F, 0x01, 0x00, 0x00, 0x00, 0x05}));

    TStringColl strings;
    strings.Add("a");
    strings.Add("bc");
    TxMemoryStream list;
    list.WriteObject(strings);
    // 0x6E XOR 0x33 is 0x5D. The body's seven bytes are GrowBy (0x40), the count (2), and each
    // string after its length: 1 + 1 + 2 + 3.
    EXPECT_EQ(BytesOf(list),
              (Bytes{0x6E, 0x5D, 0x07, 0x00, 0x00, 0x00, 0x40, 0x02, 0x01, 'a', 0x02, 'b', 'c'}));
}

TEST_F(StoredObject, NestedCollectionsComeBackInStoredOrder) {
    Bytes bytes = SampleRecords();
    TxCustomMemoryStream in = ViewOf(bytes);
    std::unique_ptr<TAdvObject> obj = in.ReadObject();
    auto* c = dynamic_cast<TColl*>(obj.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GrowBy, 5);
    EXPECT_EQ(c->Capacity(), 10);
    ASSERT_EQ(c->Count(), 3);
    EXPECT_EQ(c->At<TTestRec>(0)->Value, -7);
    EXPECT_EQ(c->At<TTestRec>(0)->Name, "minus seven");
    EXPECT_EQ(c->At<TStringColl>(1)->JoinChar(','), "a,bc");
    EXPECT_EQ(c->At<TTestRec>(2)->Value, 1 << 28);
    // The outer record must be used up to its last byte, with nothing left or read beyond it.
    EXPECT_EQ(in.GetPos(), static_cast<int64_t>(bytes.size()));
}

TEST_F(StoredObject, UnknownClassIsSkippedAndBadCheckReadsOnlyTheTwoNumbers) {
    TxMemoryStream s;
    s.WriteVarint(7777);
    s.WriteVarint(7777 ^ 0x33);
    // The length lets a reader step over the three bytes of a class it doesn't know and find the
    // next record.
    s.WriteUInt32LE(3, "test");
    s.WriteExact("xyz", 3, "test");
    TByteRec next;
    next.Value = 42;
    s.WriteObject(next);
    s.WriteVarint(300);
    // The right check would be 287, so this pair is not a valid header.
    s.WriteVarint(300);
    s.WriteByte(0xAA);

    s.SetPos(0);
    EXPECT_EQ(s.ReadObject(), nullptr);
    std::unique_ptr<TAdvObject> loaded = s.ReadObject();
    ASSERT_NE(dynamic_cast<TByteRec*>(loaded.get()), nullptr);
    EXPECT_EQ(static_cast<TByteRec&>(*loaded).Value, 42);
    int64_t badAt = s.GetPos();
    EXPECT_EQ(s.ReadObject(), nullptr);
    // Each 300 takes two bytes. The reader stops after the pair and doesn't take what follows for
    // a length, so 0xAA is still there to read.
    EXPECT_EQ(s.GetPos(), badAt + 4);
    EXPECT_EQ(s.ReadByte(), 0xAA);
}

TEST_F(StoredObject, ABodyNotReadExactlyIsALoadError) {
    TxMemoryStream s;
    // The stored length is 2 but Load takes one byte, and that difference has to be reported.
    s.WriteObject(TGreedyStoreRec());
    s.SetPos(0);
    try {
        s.ReadObject();
        FAIL();
    } catch (const EGlobalFailure& e) {
        // With a start of 0, rfind can match only at the beginning, so this tests for a prefix.
        EXPECT_EQ(std::string(e.what()).rfind("GF Error loading "), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find("TGreedyStoreRec"), std::string::npos) << e.what();
    }
}

// Collections nested levels deep, each holding the next: eight bytes a level.
Bytes NestedCollections(size_t levels) {
    Bytes bytes;
    for (size_t i = 0; i < levels; ++i) {
        // Each body holds its own two bytes, GrowBy and the count, plus all the deeper levels.
        // With 3 levels the lengths are 18, 10 and 2.
        uint32_t body = static_cast<uint32_t>((levels - 1 - i) * 8 + 2);
        Bytes header{StreamClassId::Coll,
                     StreamClassId::Coll ^ 0x33,
                     uint8_t(body),
                     uint8_t(body >> 8),
                     uint8_t(body >> 16),
                     uint8_t(body >> 24),
                     1,
                     uint8_t(i + 1 < levels ? 1 : 0)};
        // A level's only item follows directly after its count, so the headers are simply laid end
        // to end, outermost first.
        bytes.insert(bytes.end(), header.begin(), header.end());
    }
    return bytes;
}

TEST_F(StoredObject, NestingIsBoundedSoThatAHostileFileCannotExhaustTheStack) {
    // Exactly the limit must still load; the limit is inclusive.
    Bytes deepest = NestedCollections(TxStream::MaxObjectDepth);
    TxCustomMemoryStream ok = ViewOf(deepest);
    EXPECT_NE(ok.ReadObject(), nullptr);

    // A megabyte and a half of nothing but headers once overflowed the stack.
    Bytes hostile = NestedCollections(200000);
    TxCustomMemoryStream in = ViewOf(hostile);
    EXPECT_THROW(in.ReadObject(), EGlobalFailure);
    // The same stream is used again on purpose: nesting right up to the limit loads only if the
    // failed read took its depth count back to zero.
    in.SetPointer(deepest.data(), static_cast<int64_t>(deepest.size()));
    in.SetPos(0);
    EXPECT_NE(in.ReadObject(), nullptr) << "a failed read leaves no depth behind";
}

TEST_F(StoredObject, DiscardLoadedDropsTheObject) {
    TxMemoryStream s;
    s.WriteObject(TDiscardedRec());
    s.SetPos(0);
    EXPECT_EQ(s.ReadObject(), nullptr);
    // Left set, the flag would still be there when the next object is read.
    EXPECT_FALSE(s.DiscardLoaded);
    EXPECT_EQ(s.GetPos(), s.Size());
}

TEST_F(StoredObject, WritingAnUnregisteredClassIsAnInternalError) {
    TxMemoryStream s;
    EXPECT_THROW(s.WriteObject(TUnregisteredRec()), EGlobalFailure);
    // 300 already belongs to TByteRec, so another class may not take it, while the same pair again
    // on the next line is accepted.
    EXPECT_THROW(RegisterStreamClass<TUnregisteredRec>(300), EGlobalFailure);
    RegisterStreamClass<TByteRec>(300);
}

TEST_F(StoredObject, CopyOnlyObjectsRefuseToBeStoredOrLoaded) {
    // Overrides only Copy, so Store and Load are the inherited ones, which throw.
    class TScratch : public TAdvCpOnlyObject {
    public:
        std::unique_ptr<TAdvCpObject> Copy() const override { return std::make_unique<TScratch>(); }
    };
    TScratch scratch;
    TxMemoryStream s;
    try {
        scratch.Store(s);
        FAIL();
    } catch (const EGlobalFailure& e) {
        EXPECT_NE(std::string(e.what()).find("which is TAdvCpOnlyObject"), std::string::npos) << e.what();
    }
    EXPECT_THROW(scratch.Load(s), EGlobalFailure);
    EXPECT_NE(CopyOf(scratch), nullptr);
}

TEST_F(StoredObject, EveryTruncationFailsCleanly) {
    Bytes bytes = SampleRecords();
    for (size_t n = 0; n < bytes.size(); ++n) {
        // Begins with no bytes at all: an empty stream must throw too, not return null as an
        // unknown class does.
        Bytes cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
        TxCustomMemoryStream in = ViewOf(cut);
        EXPECT_THROW(in.ReadObject(), EGlobalFailure) << "cut at " << n;
    }
    // Records loaded before the cut must be freed when the exception passes through the
    // collection.
    EXPECT_EQ(TTestRec::Live, 0);
}

TEST_F(StoredObject, AStreamFailingAtAnyByteIsAReadOrWriteError) {
    Bytes bytes = SampleRecords();
    for (size_t n = 0; n < bytes.size(); ++n) {
        TFailingStream in(bytes, n);
        EXPECT_THROW(in.ReadObject(), EGlobalFailure) << "read fails after " << n;
    }
    TxCustomMemoryStream whole = ViewOf(bytes);
    std::unique_ptr<TAdvObject> sample = whole.ReadObject();
    // Each record's length is written twice: the placeholder and the final value.
    for (size_t n = 0; n < bytes.size(); ++n) {
        TFailingStream out(n);
        EXPECT_THROW(out.WriteObject(*sample), EGlobalFailure) << "write fails after " << n;
    }
    // The two are the records inside sample, which is still alive; a higher count would mean that
    // a failed read leaked.
    EXPECT_EQ(TTestRec::Live, 2);
}

TEST_F(StoredObject, GarbledCollectionHeadersFailFast) {
    struct Case {
        const char* what;
        uint32_t growBy;
        uint32_t count;
        bool loads;
    };
    for (const Case& tc :
         {Case{"huge count", 64, 0xFFFFFFFF, false}, Case{"count past the end", 64, 3, false},
          Case{"huge GrowBy", 0x0FFFFFFF, 0, true}, Case{"negative GrowBy", 0xFFFFFFFF, 0, true}}) {
        // Only the body is built and Load is called directly, so no record length guards the
        // count. The single zero byte can serve as one empty string, which is why a count of 3
        // runs past the end.
        TxMemoryStream body;
        body.WriteVarint(tc.growBy);
        body.WriteVarint(tc.count);
        body.WriteByte(0);
        TxCustomMemoryStream in;
        in.SetPointer(body.Memory(), body.Size());
        TStringColl c;
        if (!tc.loads) {
            EXPECT_THROW(c.Load(in), EGlobalFailure) << tc.what;
            continue;
        }
        c.Load(in);
        EXPECT_EQ(c.Count(), 0) << tc.what;
        // A stored GrowBy must not reserve memory by itself, however large or negative. The Add
        // after this shows that the collection can still grow.
        EXPECT_LE(c.Capacity(), 2) << tc.what;
        c.Add("grows");
        EXPECT_EQ(c.Count(), 1);
    }
}

TEST_F(StoredObject, AStreamLendingItsRoomHoldsWhatAPlainOneHolds) {
    const Bytes sample = SampleRecords();
    TxCustomMemoryStream view = ViewOf(sample);
    const std::unique_ptr<TAdvObject> records = view.ReadObject();
    TxMemoryStream plain;
    TLendingStream lending;
    // The steps share one stream, so each builds on the bytes and position the previous one left;
    // their order matters.
    const std::function<void(TxMemoryStream&)> steps[] = {
        [&](TxMemoryStream& s) { s.WriteObject(*records); },
        // Long enough to cross several blocks of the stream.
        [](TxMemoryStream& s) { s.WriteStr(std::string(20000, 'x')); },
        [](TxMemoryStream& s) {
            // Name lengths run from 0 to 69, which shifts where each record starts and ends.
            for (int i = 0; i < 2000; ++i) s.WriteObject(TTestRec(i * 977, std::string(size_t(i % 70), 'n')));
        },
        [](TxMemoryStream& s) {
            WriteFidoAddr(s, {2, 5020, 1042, 7});
        },
        [](TxMemoryStream& s) {
            // Overwrites bytes 3 to 5 in place without changing the size. This damages the first
            // record, which a later step writes again in full.
            s.SetPos(3);
            s.WriteByte(0xEE);
            s.WriteVarint(300);
        },
        [](TxMemoryStream& s) {
            s.Seek(0, TSeekOrigin::End);
            s.WriteInt(-1);
        },
        [&](TxMemoryStream& s) {
            // The first record takes sample.size() bytes, so the long string starts here. Writing
            // the record again from 0 ends at the same place, and the second read checks that a
            // read straight after a write starts there.
            s.SetPos(static_cast<int64_t>(sample.size()));
            EXPECT_EQ(s.ReadStr(), std::string(20000, 'x'));
            s.SetPos(0);
            s.WriteObject(*records);
            EXPECT_EQ(s.ReadStr(), std::string(20000, 'x'));
        },
        [](TxMemoryStream& s) {
            s.Clear();
            s.WriteStr("after a clear");
        },
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        steps[i](plain);
        steps[i](lending);
        // Stops at the first difference, because later steps would only repeat it.
        ASSERT_EQ(BytesOf(lending), BytesOf(plain)) << "after step " << i;
        EXPECT_EQ(lending.GetPos(), plain.GetPos()) << "after step " << i;
        EXPECT_EQ(lending.Position(), plain.Position()) << "after step " << i;
        EXPECT_EQ(lending.Size(), plain.Size()) << "after step " << i;
        TxMemoryStream copy;
        ASSERT_TRUE(lending.SaveToStream(copy));
        EXPECT_EQ(BytesOf(copy), BytesOf(plain)) << "after step " << i;
    }
}
