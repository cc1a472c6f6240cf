/*
 * Tests the storage under the grid from the bottom up: a sparse list of optional slots, a string
 * list that can hold an object beside each text, and the cell table of rows and columns. The
 * shared rule is that unwritten places read as empty and that empty slots at the end do not count.
 * Failing calls go through FailureOf, which gives the error text to compare.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/text/GlobalFail.h"
#include "tests/support/FailureText.h"
#include "widgets/grid/GridCells.h"
#include "widgets/grid/SparseList.h"
#include "widgets/grid/StringSparseList.h"

namespace {

// A dot stands for an empty slot, so both positions and gaps can be compared as one string.
std::string Slots(const TSparseList<int>& list) {
    std::string shown;
    for (int32_t i = 0; i < list.Count(); ++i) shown += list.Get(i) ? std::to_string(*list.Get(i)) : ".";
    return shown;
}

TEST(SparseList, HoldsOnlyWrittenSlotsAndShiftsThemInOrder) {
    TSparseList<int> list;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Get(1000), nullptr);
    list.Put(1, 1);
    list.Put(3, 3);
    EXPECT_EQ(Slots(list), ".1.3");
    list.Insert(1, 9);
    EXPECT_EQ(Slots(list), ".91.3");
    // nullopt inserts an empty slot, which still pushes the later ones along.
    list.Insert(0, std::nullopt);
    EXPECT_EQ(Slots(list), "..91.3");
    list.Delete(2);
    EXPECT_EQ(Slots(list), "..1.3");
    list.Exchange(2, 4);
    EXPECT_EQ(Slots(list), "..3.1");
    // The slot left empty at the end drops out of the count, so the list shrinks from five slots
    // to four.
    list.Move(4, 0);
    EXPECT_EQ(Slots(list), "1..3");
    // Erase empties the slot without shifting others. Slots 1 and 2 were empty already, so the
    // count falls to 1.
    list.Erase(3);
    EXPECT_EQ(Slots(list), "1");
    int seen = 0;
    list.Put(5, 5);
    // The callback runs only for the written slots 0 and 5, and its nonzero answer becomes the
    // result of ForAll.
    EXPECT_EQ(list.ForAll([&](int32_t, int& value) { return ++seen, value == 5 ? 7 : 0; }), 7);
    EXPECT_EQ(seen, 2);
}

TEST(SparseList, RefusesIndexesOutsideTheList) {
    const std::string error = std::string("GF ") + SparseListIndexError;
    TSparseList<int> list;
    // Writing slot 2 makes the count 3, so index 3 is just outside for Delete and Exchange.
    list.Put(2, 2);
    EXPECT_EQ(FailureOf([&] { list.Get(-1); }), error);
    EXPECT_EQ(FailureOf([&] { list.Put(-1, 0); }), error);
    EXPECT_EQ(FailureOf([&] { list.Delete(3); }), error);
    EXPECT_EQ(FailureOf([&] { list.Insert(4, 0); }), error);
    EXPECT_EQ(FailureOf([&] { list.Exchange(0, 3); }), error);
    EXPECT_EQ(FailureOf([&] { list.Move(-1, 0); }), error);
}

TEST(StringSparseList, AnEmptyCellWithoutObjectTakesNoSlot) {
    TStringSparseList row;
    row.Put(4, "x");
    EXPECT_EQ(row.Count(), 5);
    row.Put(4, "");
    EXPECT_EQ(row.Count(), 0);

    TObject object;
    row.Put(2, "y");
    row.PutObject(2, &object);
    // The object keeps the slot alive although its text is now empty; only clearing the object as
    // well frees it.
    row.Put(2, "");
    EXPECT_EQ(row.GetObject(2), &object);
    row.PutObject(2, nullptr);
    EXPECT_EQ(row.Count(), 0);
}

TEST(StringSparseList, AnObjectNeedsAnItemToGoTo) {
    TStringSparseList row;
    TObject object;
    // Clearing an object where no item exists is accepted, while storing one there is an error.
    row.PutObject(3, nullptr);
    EXPECT_EQ(FailureOf([&] { row.PutObject(3, &object); }),
              std::string("GF ") + StringSparseListPutObjectError);
}

TEST(GridCells, UnwrittenCellsAreEmptyAndColumnsMoveInEveryRow) {
    TGridCells cells;
    EXPECT_EQ(cells.Text(7, 100000), "");
    EXPECT_EQ(cells.Object(7, 100000), nullptr);
    for (int row : {0, 5})
        for (int col = 0; col < 3; ++col) cells.SetText(col, row, std::string(1, char('a' + col)));
    // Column 0 moves to place 2 and the others close up, turning "abc" into "bca" in both written
    // rows.
    cells.MoveColumn(0, 2);
    for (int row : {0, 5}) {
        EXPECT_EQ(cells.Text(0, row) + cells.Text(1, row) + cells.Text(2, row), "bca");
    }
    // Row 5 moves to place 1 and the empty rows between slide down, so row 5 is empty afterwards.
    cells.MoveRow(5, 1);
    EXPECT_EQ(cells.Text(0, 1), "b");
    EXPECT_EQ(cells.Text(0, 5), "");
}

} // namespace
