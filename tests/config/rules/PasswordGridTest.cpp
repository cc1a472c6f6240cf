/*
 * Checks the way from the rows of a password grid to the records of a TPasswordColl. GridToPwdColl
 * validates and converts the rows, GetPassword then looks a record up by address, and SortPwdColl
 * orders the records. Bad rows are judged by the selected row and the first recorded message.
 */
#include <gtest/gtest.h>

#include "config/rules/PasswordGrid.h"
#include "tests/support/MemGrid.h"
#include "tests/support/RecordingUi.h"

namespace {

struct PwdGridCase {
    const char* what;
    TMemRows rows;
    bool valid;
    int selected;
    std::string notice;
    int64_t records; // -1: not looked at
};

// A bad first row must leave the collection empty. Where good rows precede the bad one, the count
// is left open with -1.
TEST(PasswordGrid, RowsBecomePasswordRecordsOrTheFirstBadRowIsShown) {
    const PwdGridCase cases[] = {
        {"one empty row: no passwords", {{}}, true, -1, "", 0},
        {"two good rows", {{"2:5020/1 2:5020/2", " secret "}, {"1:2/3.4", "other"}}, true, -1, "", 2},
        {"empty address in the middle",
         {{"2:5020/1", "a"}, {"", "b"}, {"2:5020/3", "c"}},
         false,
         2,
         "Empty FTN address, line 2",
         -1},
        {"bad list", {{"2:5020/x", "a"}}, false, 1, "Invalid FTN address list \"2:5020/x\", line 1", 0},
        {"blank password", {{"2:5020/1", "   "}}, false, 1, "Empty password, line 1", 0},
        {"an address in two rows",
         {{"2:5020/1 2:5020/2", "a"}, {"2:5020/2", "b"}},
         false,
         2,
         "Address 2:5020/2 at line 2 is already declared at line 1. You can specify multiple addresses per "
         "password in a single line",
         -1},
    };
    for (const PwdGridCase& c : cases) {
        TRecordingUi ui;
        TMemGrid grid(c.rows);
        TPasswordColl coll;
        EXPECT_EQ(GridToPwdColl(coll, grid, 0), c.valid) << c.what;
        EXPECT_EQ(grid.Selected, c.selected) << c.what;
        EXPECT_EQ(ui.Notices.empty() ? std::string() : ui.Notices[0], c.notice) << c.what;
        if (c.records >= 0) {
            EXPECT_EQ(coll.Count(), c.records) << c.what;
        }
    }
}

// The lookup uses the second address of the row, so every address in a list leads to the shared
// password. An address without a record gives an empty string.
TEST(PasswordGrid, TheRecordsHoldTheTrimmedPasswordsAndAreFoundByAddress) {
    TMemGrid grid(TMemRows{{"2:5020/1 2:5020/2", " secret "}});
    TPasswordColl coll;
    ASSERT_TRUE(GridToPwdColl(coll, grid, 0));
    EXPECT_EQ(coll.GetPassword({2, 5020, 2, 0}), "secret");
    EXPECT_EQ(coll.GetPassword({2, 5020, 3, 0}), "");
}

// The sort keys are 1:2/3, 1:2/3.4, 2:50/1 and 2:5020/100, which gives d, c, b, a. Row b also
// lists 1:1/1, which would put it first if later addresses counted.
TEST(PasswordGrid, SortTakesTheFirstAddressOfEachRowByItsNumbers) {
    TMemGrid grid(TMemRows{{"2:5020/100", "a"}, {"2:50/1 1:1/1", "b"}, {"1:2/3.4", "c"}, {"1:2/3", "d"}});
    TPasswordColl coll;
    ASSERT_TRUE(GridToPwdColl(coll, grid, 0));
    SortPwdColl(coll);
    std::vector<std::string> order;
    for (int64_t i = 0; i < coll.Count(); ++i) order.push_back(coll.Rec(i)->Password);
    EXPECT_EQ(order, (std::vector<std::string>{"d", "c", "b", "a"}));
}

} // namespace
