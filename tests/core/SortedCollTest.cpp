/*
 * Covers who owns an item and where it lands in a sorted collection. Insert returns null when it
 * takes an item and hands the item back when its key is already present; moves between collections
 * leave refused items in the source. Searches report an index for misses too, and IndexOf matches
 * differently with and without duplicates. The live count of test records shows whether items are
 * freed.
 */
#include <gtest/gtest.h>

#include "core/coll/SortedColl.h"
#include "tests/core/TestRecords.h"

namespace {

std::vector<std::string> NamesOf(const TColl& c) {
    std::vector<std::string> names;
    c.ForEach([&](const TObject* item) { names.push_back(static_cast<const TTestRec*>(item)->Name); });
    return names;
}

} // namespace

TEST(SortedColl, RefusedDuplicateStaysWithTheCallerAndLeaksNothing) {
    {
        TTestRecColl c;
        EXPECT_EQ(c.Insert(Rec(5, "first")), nullptr);
        EXPECT_EQ(c.Insert(Rec(1, "one")), nullptr);
        auto dup = Rec(5, "second");
        TTestRec* raw = dup.get();
        TItemPtr back = c.Insert(std::move(dup));
        ASSERT_EQ(back.get(), raw);
        EXPECT_EQ(static_cast<TTestRec*>(back.get())->Name, "second");
        EXPECT_EQ(c.Count(), 2);
        EXPECT_EQ(c.Find(5)->Name, "first");
        // Dropping a refused item frees it.
        c.Insert(Rec(1, "again")).reset();
        // Two records are in the collection and the refused one is still held by back; the record
        // refused just above is already freed.
        EXPECT_EQ(TTestRec::Live, 3);
    }
    EXPECT_EQ(TTestRec::Live, 0);
}

TEST(SortedColl, SearchFindsTheLowestOfEqualKeysWithDuplicates) {
    TTestRecColl c;
    c.AllowDuplicates = true;
    // The order becomes 1, 3, 7, 7, 7, 9: the first 7 is at 2, a missing 8 would go to 5, and a
    // missing 10 to 6, one past the end.
    for (int32_t v : {3, 7, 7, 1, 7, 9}) c.Insert(Rec(v)).reset();
    int64_t index = -1;
    EXPECT_TRUE(c.SearchKey(7, index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(c.SearchKey(8, index));
    EXPECT_EQ(index, 5);
    EXPECT_FALSE(c.SearchKey(0, index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(c.SearchKey(10, index));
    EXPECT_EQ(index, 6);
    // IndexOf finds the very item among equal keys.
    TObject* last7 = c.ItemAt(4);
    EXPECT_EQ(c.IndexOf(last7), 4);
    // Has an equal key but was never inserted, so with duplicates allowed it must not be found.
    TTestRec stranger(7, "");
    EXPECT_EQ(c.IndexOf(&stranger), -1);
}

TEST(SortedColl, IndexOfWithoutDuplicatesNeedsOnlyAnEqualKey) {
    TTestRecColl c;
    for (int32_t v : {4, 2, 6}) c.Insert(Rec(v)).reset();
    TTestRec probe(6, "");
    EXPECT_EQ(c.IndexOf(&probe), 2);
    probe.Value = 5;
    EXPECT_EQ(c.IndexOf(&probe), -1);
}

TEST(SortedColl, TakeAllAndCollMoveItemLeaveRefusedItemsWithTheirOwner) {
    TTestRecColl target;
    target.Insert(Rec(2, "kept")).reset();
    TColl source;
    source.Add(Rec(3, "a"));
    source.Add(Rec(2, "dup"));
    source.Add(Rec(1, "b"));
    // 3 and 1 move across; the second 2 is refused and remains in the source.
    target.TakeAll(source);
    EXPECT_EQ(NamesOf(target), (std::vector<std::string>{"b", "kept", "a"}));
    EXPECT_EQ(NamesOf(source), (std::vector<std::string>{"dup"}));

    // A refused move and an index out of range both return false and leave the source as it was.
    EXPECT_FALSE(CollMoveItem(source, target, 0));
    EXPECT_EQ(source.Count(), 1);
    EXPECT_FALSE(CollMoveItem(source, target, -1));
    source.Add(Rec(0, "new"));
    EXPECT_TRUE(CollMoveItem(source, target, 1));
    EXPECT_EQ(NamesOf(target).front(), "new");
    EXPECT_EQ(source.Count(), 1);
}

TEST(SortedColl, AddBypassesTheOrderAndSortRestoresIt) {
    TTestRecColl c;
    c.Add(Rec(3));
    c.Add(Rec(1));
    c.Add(Rec(2));
    // Add left the order 3, 1, 2. The search below relies on sorted items, so Sort has to come
    // first.
    c.Sort([](const TObject* a, const TObject* b) {
        return CompareValues(static_cast<const TTestRec*>(a)->Value, static_cast<const TTestRec*>(b)->Value);
    });
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(c.At(i)->Value, i + 1);
    int64_t index;
    EXPECT_TRUE(c.SearchKey(2, index));
    EXPECT_EQ(index, 1);
}
