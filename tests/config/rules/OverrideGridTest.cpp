/*
 * Drives the checks that turn an editable grid of address rows into override records, with an
 * in-memory grid and a message recorder in place of real windows. Tables of rows go through
 * GridToOvrColl or ValidAkaGrid, and each case compares the verdict, the row that was selected and
 * the first message. Other tests send a collection back to a grid with OvrCollToGrid, sort
 * overrides through CompareNodeOvr and look for duplicates in address lists that are already
 * parsed.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "config/rules/GridChecks.h"
#include "config/rules/OverrideGrid.h"
#include "tests/support/MemGrid.h"
#include "tests/support/RecordingUi.h"

namespace {

// selected counts data rows from 1, because row 0 of the grid is the header, and -1 means no row
// was selected. In the AKA test a notice of "*" accepts any wording.
struct GridCase {
    const char* what;
    TMemRows rows;
    bool valid;
    int selected;
    std::string notice;
};

// The good rows show that blanks around an address are ignored and that an override may itself be
// an address. In the last case row 3 repeats the address of row 1, so the later row is selected
// and the message names both.
TEST(OverrideGridTest, RowsBecomeOverridesOrTheFirstBadRowIsShown) {
    const GridCase cases[] = {
        {"empty table", {{}}, true, -1, ""},
        {"two good rows", {{"2:5020/1", "7-095-111-2222,CM"}, {" 2:5020/2 ", "2:5020/1"}}, true, -1, ""},
        {"empty address", {{"2:5020/1", "7-095"}, {"", "7-095"}}, false, 2, "Empty FTN address, line 2"},
        {"bad address", {{"2:5020/x", "7-095"}}, false, 1, "Invalid FTN address list \"2:5020/x\", line 1"},
        {"empty override", {{"2:5020/1", "  "}}, false, 1, "Line 1: empty override"},
        {"same address twice",
         {{"2:5020/1", "7-095"}, {"2:5020/2", "7-095"}, {"2:5020/1", "7-812"}},
         false,
         3,
         "Address 2:5020/1 at line 3 is already declared at line 1. You can specify multiple overrides per "
         "addresses in a single line"},
    };
    for (const GridCase& c : cases) {
        // The recorder is not passed to the check, yet its Notices are filled, so it has to be
        // alive before the call that shows messages.
        TRecordingUi ui;
        TMemGrid grid(c.rows);
        TDialupNodeOvrColl coll;
        EXPECT_EQ(GridToOvrColl(coll, grid, 0, true), c.valid) << c.what;
        EXPECT_EQ(grid.Selected, c.selected) << c.what;
        // With no notice the comparison uses an empty string, so Notices[0] is not read from an
        // empty list.
        EXPECT_EQ(ui.Notices.empty() ? std::string() : ui.Notices[0], c.notice) << c.what;
    }
}

// The override splits at the blank and only its second piece is at fault: 1234567 has no dash. The
// caption names the row and that piece, the text gives the reason, and both arrive in a box, not
// in a notice.
TEST(OverrideGridTest, ABadOverrideShowsItsParseErrorUnderTheWay) {
    TRecordingUi ui;
    TMemGrid grid(TMemRows{{"2:5020/1", "7-095-111 1234567"}});
    TDialupNodeOvrColl coll;
    EXPECT_FALSE(GridToOvrColl(coll, grid, 0, true));
    ASSERT_EQ(ui.Boxes.size(), 1u);
    EXPECT_EQ(ui.Boxes[0].Caption, "Line 1: invalid override \"1234567\"");
    EXPECT_EQ(ui.Boxes[0].Text,
              "\"1234567\" is not a valid 'phone number. Valid 'phone number must contain at "
              "least one dash character, e.g. \"123-4567\"");
    EXPECT_EQ(ui.Boxes[0].Flags & MbIconHand, MbIconHand);
}

TEST(OverrideGridTest, CollectionAndGridRoundTrip) {
    TDialupNodeOvrColl dialup;
    TMemGrid dialupGrid(TMemRows{{"2:5020/1", "7-095-111-2222,CM"}, {"1:2/3.4", "7-1"}});
    ASSERT_TRUE(GridToOvrColl(dialup, dialupGrid, 0, true));
    // Three data rows of junk are more than the two overrides need, so the write has to shrink the
    // grid as well as overwrite its cells.
    TMemGrid back(TMemRows{{"junk", "junk"}, {"junk", "junk"}, {"junk", "junk"}});
    OvrCollToGrid(dialup, back);
    EXPECT_EQ(back.RowCount(), 3);
    // CellText takes the column first, then the row. Column 0 holds the row number, column 1 the
    // address and column 2 the override.
    EXPECT_EQ(back.CellText(0, 2), "2");
    EXPECT_EQ(back.CellText(1, 2), "1:2/3.4");
    EXPECT_EQ(back.CellText(2, 1), "7-095-111-2222,CM");

    // An empty collection still leaves the header and one blank data row, hence a row count of 2.
    TDialupNodeOvrColl empty;
    OvrCollToGrid(empty, back);
    EXPECT_EQ(back.RowCount(), 2);
    EXPECT_EQ(back.CellText(1, 1), "");
}

// Nets compare as text, so 1000 comes before 463 and 463 before 5020. Zones, nodes and points
// compare as numbers, so node 9 precedes node 10 and zone 10 comes last.
TEST(OverrideGridTest, SortOrdersZoneNodePointByValueAndNetAsText) {
    std::vector<TFidoAddress> addrs = {{2, 5020, 10, 0}, {2, 5020, 9, 0}, {1, 100, 1, 0}, {2, 463, 1, 0},
                                       {2, 5020, 9, 1},  {10, 1, 1, 0},   {2, 1000, 1, 0}};
    std::vector<TNodeOvr> ovrs;
    for (const TFidoAddress& a : addrs) {
        TNodeOvr o;
        o.Addr = a;
        ovrs.push_back(o);
    }
    // CompareNodeOvr gives a three-way result, while std::sort needs a strict "less than", so
    // equal overrides must yield false here.
    std::sort(ovrs.begin(), ovrs.end(),
              [](const TNodeOvr& a, const TNodeOvr& b) { return CompareNodeOvr(a, b) < 0; });
    std::vector<std::string> order;
    for (const TNodeOvr& o : ovrs) order.push_back(FidoAddrStr(o.Addr));
    EXPECT_EQ(order, (std::vector<std::string>{"1:100/1", "2:1000/1", "2:463/1", "2:5020/9", "2:5020/9.1",
                                               "2:5020/10", "10:1/1"}));
}

TEST(OverrideGridTest, AkaGridNeedsMasksAndLocalAddresses) {
    const GridCase cases[] = {
        {"empty table", {{}}, true, -1, ""},
        {"good rows", {{"2:5020/*", "2:5020/1"}, {"1:*/*", "1:2/3 1:2/4"}}, true, -1, ""},
        {"empty masks", {{"2:5020/*", "2:5020/1"}, {"", "2:5020/1"}}, false, 2, "Empty FTN address, line 2"},
        {"bad mask", {{"2:5020/x*", "2:5020/1"}}, false, 1, "*"},
        {"bad local address", {{"2:5020/*", "2:5020/*"}}, false, 1, "*"},
    };
    for (const GridCase& c : cases) {
        TRecordingUi ui;
        TMemGrid grid(c.rows);
        EXPECT_EQ(ValidAkaGrid(grid), c.valid) << c.what;
        EXPECT_EQ(grid.Selected, c.selected) << c.what;
        if (c.notice == "*")
            EXPECT_EQ(ui.Notices.size(), 1u) << c.what;
        else
            EXPECT_EQ(ui.Notices.empty() ? std::string() : ui.Notices[0], c.notice) << c.what;
    }
}

TEST(OverrideGridTest, DuplicatesAreFoundAcrossAddressLists) {
    TRecordingUi ui;
    // The addresses come in through rows, so the grid needs only enough blank rows for the check
    // to select one.
    TMemGrid grid(TMemRows{{}, {}, {}});
    const TRowAddresses rows = {
        {{2, 5020, 1, 0}, {2, 5020, 2, 0}}, {{2, 5020, 3, 0}}, {{2, 5020, 4, 0}, {2, 5020, 2, 0}}};
    EXPECT_FALSE(CheckDuplicateAddresses(rows, grid, 122));
    EXPECT_EQ(grid.Selected, 3);
    ASSERT_EQ(ui.Notices.size(), 1u);
    EXPECT_EQ(ui.Notices[0], "Address 2:5020/2 at line 3 is already declared at line 1. You can specify "
                             "multiple addresses per password in a single line");
    // 2:5020/1 and 2:5020/1.1 differ in their point, so they are not duplicates.
    EXPECT_TRUE(CheckDuplicateAddresses({{{2, 5020, 1, 0}}, {{2, 5020, 1, 1}}}, grid, 122));
}

} // namespace
