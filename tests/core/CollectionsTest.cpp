/*
 * Checks the owning collections: index and capacity errors, growth, moving items, ownership when
 * items are taken out, copying, checksums and freeing from two threads. TTestRec::Live counts the
 * live test records across tests, so a test that checks it for zero also depends on earlier ones
 * having released theirs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <typeinfo>

#include "core/coll/Collections.h"
#include "core/coll/StringColl.h"
#include "core/io/Crc.h"
#include "core/text/GlobalFail.h"
#include "tests/core/TestRecords.h"

namespace {

std::unique_ptr<TColl> CollOf(std::initializer_list<int32_t> values) {
    auto c = std::make_unique<TColl>();
    for (int32_t v : values) c->Add(Rec(v));
    return c;
}

// The cast is unchecked, so the collection may hold nothing but TTestRec items.
std::vector<int32_t> ValuesOf(const TColl& c) {
    std::vector<int32_t> values;
    c.ForEach([&](const TObject* item) { values.push_back(static_cast<const TTestRec*>(item)->Value); });
    return values;
}

struct CollErrorCase {
    const char* what;
    std::function<void(TColl&)> op;
    int code;
    int64_t info;
};

} // namespace

// Index errors carry code -1 and capacity errors -2. Info is usually the offending number, but
// MoveItem(0, 3) reports the source index 0, not the bad target. InsertAt is tried with Count + 1
// because Count itself is allowed and appends.
TEST(Coll, RangeErrorsCarryCodeAndInfo) {
    const CollErrorCase cases[] = {
        {"InsertAt Count + 1", [](TColl& c) { c.InsertAt(c.Count() + 1, Rec(9)); }, -1, 4},
        {"InsertAt -1", [](TColl& c) { c.InsertAt(-1, Rec(9)); }, -1, -1},
        {"ItemAt Count", [](TColl& c) { c.ItemAt(3); }, -1, 3},
        {"DeleteAt -1", [](TColl& c) { c.DeleteAt(-1).reset(); }, -1, -1},
        {"MoveItem to Count", [](TColl& c) { c.MoveItem(0, 3); }, -1, 0},
        {"Delete absent", [](TColl& c) { c.Delete(nullptr).reset(); }, -1, -1},
        {"SetCapacity below Count", [](TColl& c) { c.SetCapacity(2); }, -2, 2},
        {"SetCapacity above limit", [](TColl& c) { c.SetCapacity(0x10000000); }, -2, 0x10000000},
    };
    for (const CollErrorCase& tc : cases) {
        auto c = CollOf({1, 2, 3});
        try {
            tc.op(*c);
            ADD_FAILURE() << tc.what << " did not raise";
        } catch (const TCollError& e) {
            EXPECT_EQ(e.Code, tc.code) << tc.what;
            EXPECT_EQ(e.Info, tc.info) << tc.what;
        }
        // A failed operation must leave the three items in place.
        EXPECT_EQ(c->Count(), 3) << tc.what;
    }
    // Also covers the records passed to the failing InsertAt calls: they must be freed although
    // they never got into the collection.
    EXPECT_EQ(TTestRec::Live, 0);
}

TEST(Coll, ErrorTextNamesCodeInfoAndClass) {
    TStringColl c;
    try {
        c.ItemAt(5);
        FAIL();
    } catch (const TCollError& e) {
        // The class named is that of the actual object, TStringColl, not the base class.
        EXPECT_STREQ(e.what(), "Coll Error. Code = -1, Info = 5, Class = TStringColl");
    }
}

TEST(Coll, InsertAtCountAppendsAndMovesLaterItemsUp) {
    auto c = CollOf({1, 3});
    c->InsertAt(2, Rec(4));
    c->InsertAt(1, Rec(2));
    c->InsertAt(0, Rec(0));
    EXPECT_EQ(ValuesOf(*c), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    // The target is the index the item has afterwards, so moving 0 to 4 puts it last and shifts
    // the others down by one.
    c->MoveItem(0, 4);
    EXPECT_EQ(ValuesOf(*c), (std::vector<int32_t>{1, 2, 3, 4, 0}));
}

TEST(Coll, GrowsByGrowByAndByOneWhenGrowByIsZero) {
    TColl c;
    EXPECT_EQ(c.Capacity(), 32);
    for (int i = 0; i < 33; ++i) c.Add(Rec(i));
    // The 33rd item exceeds the initial capacity of 32, which then grows by 64 in one step.
    EXPECT_EQ(c.Capacity(), 32 + 64);
    c.GrowBy = 0;
    // Trims the capacity to the 33 items, so that the next Add has to grow. With GrowBy at zero it
    // grows by one, to 34.
    c.SetCapacity(c.Count());
    c.Add(Rec(99));
    EXPECT_EQ(c.Capacity(), 34);
    EXPECT_EQ(c.Count(), 34);
}

TEST(Coll, TakingItemsOutHandsThemBackAndFreeingFreesThem) {
    auto c = CollOf({1, 2, 3, 4});
    TItemPtr second = c->DeleteAt(1);
    EXPECT_EQ(static_cast<TTestRec*>(second.get())->Value, 2);
    TItemPtr old = c->SetItemAt(0, nullptr);
    EXPECT_EQ(static_cast<TTestRec*>(old.get())->Value, 1);
    // Slot 0 is empty after SetItemAt, so the list is {nil, 3, 4}; Pack closes the gap.
    c->Pack();
    EXPECT_EQ(ValuesOf(*c), (std::vector<int32_t>{3, 4}));
    c->DeleteAndFree(c->ItemAt(0));
    std::vector<TItemPtr> rest = c->DeleteAll();
    EXPECT_EQ(rest.size(), 1u);
    EXPECT_EQ(c->Count(), 0);
    // Of four records only 3 was freed. 1, 2 and 4 now belong to old, second and rest, so
    // destroying the collection must not touch them.
    EXPECT_EQ(TTestRec::Live, 3);
    c.reset();
    EXPECT_EQ(TTestRec::Live, 3);
    second.reset();
    old.reset();
    rest.clear();
    EXPECT_EQ(TTestRec::Live, 0);
}

TEST(Coll, CopyIsOfTheSourceClassWithItsSettingsAndOwnItems) {
    TStationDataColl stations;
    stations.IgnoreCase = true;
    stations.AllowDuplicates = true;
    stations.GrowBy = 7;
    stations.InsertStr("b");
    stations.InsertStr("A");
    std::unique_ptr<TStationDataColl> copy = CopyOf(stations);
    EXPECT_EQ(typeid(*copy), typeid(TStationDataColl));
    EXPECT_TRUE(copy->IgnoreCase);
    EXPECT_TRUE(copy->AllowDuplicates);
    EXPECT_EQ(copy->GrowBy, 7);
    EXPECT_EQ(copy->JoinChar(','), "A,b");
    // Different pointers show that the copy has items of its own rather than sharing them.
    EXPECT_NE(copy->ItemAt(0), stations.ItemAt(0));

    TTestRecColl sorted;
    sorted.Insert(Rec(2, "two")).reset();
    // CopyColl returns a TColl pointer, so typeid checks the real class before the cast relies on
    // it.
    std::unique_ptr<TColl> sortedCopy = sorted.CopyColl();
    EXPECT_EQ(typeid(*sortedCopy), typeid(TTestRecColl));
    EXPECT_EQ(static_cast<TTestRecColl&>(*sortedCopy).Find(2)->Name, "two");
}

TEST(Coll, CopyOfAClassWithoutItsOwnCloneIsAnInternalError) {
    // Inherits cloning from TColl, which would produce a plain TColl. Copy has to raise an error
    // instead of returning an object of the wrong class.
    class TForgetfulColl : public TColl {};
    TForgetfulColl c;
    EXPECT_THROW(c.Copy(), EGlobalFailure);
}

TEST(Coll, CalcCrcFollowsContentAndOrder) {
    TStringColl a;
    a.Add("BND");
    EXPECT_EQ(a.CalcCrc(0xFFFFFFFFu), Crc32OfStr("BND", 0xFFFFFFFFu));
    a.Add("IBN");
    TStringColl b;
    b.Add("IBN");
    b.Add("BND");
    EXPECT_NE(a.CalcCrc(0xFFFFFFFFu), b.CalcCrc(0xFFFFFFFFu));
    // Brings b into the order BND, IBN, the same as a, after which the checksums must agree.
    b.MoveItem(0, 1);
    EXPECT_EQ(a.CalcCrc(0xFFFFFFFFu), b.CalcCrc(0xFFFFFFFFu));
    // An empty collection returns the starting value unchanged.
    EXPECT_EQ(TColl().CalcCrc(0xFFFFFFFFu), 0xFFFFFFFFu);
}

// Both threads get the same atomic pointer, and only one may free the record. The race is repeated
// 50 times to give it a chance to occur; the threads are joined before shared goes out of scope,
// as they hold a reference to it.
TEST(Coll, FreeObjectRacedByTwoThreadsFreesOnce) {
    for (int round = 0; round < 50; ++round) {
        std::atomic<TTestRec*> shared{new TTestRec(1, "x")};
        std::thread a([&] { FreeObject(shared); });
        std::thread b([&] { FreeObject(shared); });
        a.join();
        b.join();
        EXPECT_EQ(shared.load(), nullptr);
    }
    EXPECT_EQ(TTestRec::Live, 0);
}

TEST(Coll, SmallRoutinesTakeNil) {
    EXPECT_EQ(CollCount(nullptr), 0);
    // -1 makes a loop from 0 to the last index run zero times for nil.
    EXPECT_EQ(CollLastIndex(nullptr), -1);
    EXPECT_TRUE(CollDeleteAll(nullptr).empty());
    auto c = NewSyncColl();
    auto guard = c->Locked();
    // Locks again on the same thread while guard still holds the lock, so the lock must be
    // reentrant or the test would hang.
    c->Lock();
    c->Unlock();
    TIntArray a;
    IntArrayAdd(a, 5);
    IntArrayAdd(a, -1);
    EXPECT_EQ(a.Items, (std::vector<int32_t>{5, -1}));
    IntArrayFree(a);
    EXPECT_EQ(a.Count(), 0);
}
