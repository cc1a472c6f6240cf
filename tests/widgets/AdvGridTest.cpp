/*
 * Drives the grid widget through its public calls and compares the resulting cells, files, errors,
 * fonts and menu states with literal expectations. Most tests build a grid, load it with Fill, run
 * an operation and read the table back with Data. Those two helpers share one layout: titles in
 * row 0, row numbers in column 0, data from column 1, row 1 on. Where behaviour depends on an
 * option or on the starting rows, a table of cases runs the same steps on a new grid per case.
 * File tests work in a temporary directory.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/coll/StringColl.h"
#include "core/text/GlobalFail.h"
#include "platform/StoredFiles.h"
#include "resources/LngIds.h"
#include "tests/support/FailureText.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TempDir.h"
#include "widgets/AdvGrid.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

// Row numbers in column 0, two data columns, a title row; rows as given, the current row last.
void Fill(TAdvGrid& grid, const TRows& rows, int current) {
    grid.SetColCount(3);
    // The extra row is the title row: three data rows make a row count of 4, and data row r lands
    // in grid row r + 1.
    grid.SetRowCount(1 + int(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) grid.SetCellText(int(c) + 1, int(r) + 1, rows[r][c]);
    // Has to follow SetRowCount, because the grid reports an index error for a current row outside
    // its row count.
    grid.SetRow(current);
}

// Reads back what Fill wrote, leaving out column 0. The row count is part of the result, so a
// blank row too many or too few makes a comparison fail.
TRows Data(const TAdvGrid& grid) {
    TRows rows;
    // Fill does not set the fixed rows, so this relies on a new grid having exactly one, the title
    // row.
    for (int r = grid.FixedRows(); r < grid.RowCount(); ++r) {
        std::vector<std::string> row;
        for (int c = 1; c < grid.ColCount(); ++c) row.push_back(grid.GetCellText(c, r));
        rows.push_back(row);
    }
    return rows;
}

// Strips leading blanks only. For a text of nothing but blanks the search gives npos; min turns
// that into the size, so substr returns an empty string instead of throwing.
std::string Trimmed(const std::string& text) {
    return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

TEST(AdvGrid, RowCommands) {
    struct Case {
        const char* name;
        void (TAdvGrid::*command)();
        TRows rows;
        // Here and in expectedRow these are grid rows, so 1 is the first data row.
        int current;
        TRows expected;
        int expectedRow;
    };
    const TRows abc{{"a", "1"}, {"b", "2"}, {"c", "3"}};
    // Insert puts the blank row at the current position and stays on it, append moves to the new
    // last row, and duplicate stays where it was. Deleting row 3 of three moves the current row
    // back to 2. Deleting the only row leaves one blank row, so the table never shrinks to titles
    // alone here.
    const Case cases[] = {
        {"insert", &TAdvGrid::InsertRow, abc, 2, {{"a", "1"}, {"", ""}, {"b", "2"}, {"c", "3"}}, 2},
        {"append", &TAdvGrid::AppendRow, abc, 1, {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"", ""}}, 4},
        {"duplicate", &TAdvGrid::DuplicateRow, abc, 2, {{"a", "1"}, {"b", "2"}, {"b", "2"}, {"c", "3"}}, 2},
        {"delete", &TAdvGrid::DeleteRow, abc, 2, {{"a", "1"}, {"c", "3"}}, 2},
        {"delete last", &TAdvGrid::DeleteRow, abc, 3, {{"a", "1"}, {"b", "2"}}, 2},
        {"delete only", &TAdvGrid::DeleteRow, {{"a", "1"}}, 1, {{"", ""}}, 1},
    };
    for (const Case& c : cases) {
        TAdvGrid grid;
        Fill(grid, c.rows, c.current);
        (grid.*c.command)();
        EXPECT_EQ(Data(grid), c.expected) << c.name;
        EXPECT_EQ(grid.Row(), c.expectedRow) << c.name;
    }
}

TEST(AdvGrid, ADeletedRowLeavesNothingBehindForTheRowsThatFollow) {
    TAdvGrid grid;
    Fill(grid, {{"a", "1"}, {"b", "2"}}, 2);
    grid.DeleteRow();
    grid.AppendRow();
    // The row count goes 3, 2, 3, 4. Row 2 is where "b" stood, so text kept from the deleted row
    // would reappear in the appended one.
    grid.SetRowCount(4);
    EXPECT_EQ(Data(grid), (TRows{{"a", "1"}, {"", ""}, {"", ""}}));
}

TEST(AdvGrid, DeleteAllRowsAsksFirstAndLeavesOneClearedRow) {
    TRecordingUi ui;
    TAdvGrid grid;
    Fill(grid, {{"a", "1"}, {"b", "2"}}, 2);
    // One answer for each of the two calls below: the first is refused and must leave both rows,
    // the second goes through.
    ui.Answers = {IdNo, IdYes};
    grid.DeleteAllRows();
    EXPECT_EQ(Data(grid).size(), 2u);
    grid.DeleteAllRows();
    EXPECT_EQ(Data(grid), (TRows{{"", ""}}));
    // Two boxes for two calls: the question is asked again after a refusal.
    ASSERT_EQ(ui.Boxes.size(), 2u);
    EXPECT_EQ(ui.Boxes[0].Text, "Delete all rows?");
}

TEST(AdvGrid, DigitalRowsAreNumberedRightAlignedFromOne) {
    TAdvGrid grid;
    grid.SetOptions(grid.Options() | GridOptionBit(TxGridOption::goDigitalRows));
    Fill(grid, {{"a", ""}, {"b", ""}}, 1);
    // Inserting at row 1 pushes "a" and "b" down, so the numbers are right only if the rows below
    // the new one are renumbered too.
    grid.InsertRow();
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(Trimmed(grid.GetCellText(0, r)), std::to_string(r));
    // The padding width is left open; a one-digit number longer than one character is enough to
    // show it was padded.
    const std::string number = grid.GetCellText(0, 1);
    EXPECT_GT(number.size(), 1u) << "blanks put in front";
}

TEST(AdvGrid, MovedColumnsAndRowsTakeTheirCellsAlong) {
    TAdvGrid grid;
    grid.SetOptions(grid.Options() | GridOptionBit(TxGridOption::goDigitalRows));
    Fill(grid, {{"a", "1"}, {"b", "2"}, {"c", "3"}}, 1);
    std::vector<std::string> moves;
    grid.OnColumnMoved = [&](TAdvCustomGrid*, int from, int to) {
        moves.push_back(std::to_string(from) + ">" + std::to_string(to));
    };
    grid.ColumnMoved(1, 2);
    EXPECT_EQ(Data(grid), (TRows{{"1", "a"}, {"2", "b"}, {"3", "c"}}));
    // Row 1 goes to position 3 and the two rows between move up by one. The numbers in column 0
    // belong to the position, not to the row, and must still read 1, 2, 3.
    grid.RowMoved(1, 3);
    EXPECT_EQ(Data(grid), (TRows{{"2", "b"}, {"3", "c"}, {"1", "a"}}));
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(Trimmed(grid.GetCellText(0, r)), std::to_string(r)) << "renumbered";
    // A single entry shows that the handler ran once for the column move and not for the row move.
    EXPECT_EQ(moves, std::vector<std::string>{"1>2"});
}

// Rows 4 and 5 hold only blanks or a tab and count as blank, so three of five rows are stored. Row
// 2 is just as blank but stays, since "c" follows it and the positions must hold. With
// goFixedNumCols all five are stored.
TEST(AdvGrid, StoreToCollsDropsTrailingBlankRowsUnlessTheTableIsFixed) {
    const TRows rows{{" a ", "1"}, {"", " "}, {"c", ""}, {" ", ""}, {"", "\t"}};
    for (bool fixed : {false, true}) {
        TAdvGrid grid;
        if (fixed) grid.SetOptions(grid.Options() | GridOptionBit(TxGridOption::goFixedNumCols));
        Fill(grid, rows, 1);
        TStringColl first;
        TStringColl second;
        // An entry from before the call, which storing must replace rather than add to.
        first.Add("old");
        // Collections are matched to data columns in order: the first takes column 1, the second
        // column 2.
        TStringColl* colls[] = {&first, &second};
        grid.StoreToColls(colls);
        const std::vector<std::string> firstWanted =
            fixed ? std::vector<std::string>{"a", "", "c", "", ""} : std::vector<std::string>{"a", "", "c"};
        ASSERT_EQ(first.Count(), int64_t(firstWanted.size())) << fixed;
        ASSERT_EQ(second.Count(), first.Count());
        for (size_t i = 0; i < firstWanted.size(); ++i) EXPECT_EQ(first.StringAt(int64_t(i)), firstWanted[i]);
        EXPECT_EQ(second.StringAt(0), "1");
    }
}

// The longer collection decides the rows: one row grows to three. The second collection has one
// text, which overwrites "keep", and the cells below it stay empty.
TEST(AdvGrid, LoadFromCollsFillsTrimmedTextsAndAddsRows) {
    TAdvGrid grid;
    Fill(grid, {{"x", "keep"}}, 1);
    TStringColl first;
    first.SetFromArray({" a ", "b", "c"});
    TStringColl second;
    second.SetFromArray({"1"});
    TStringColl* colls[] = {&first, &second};
    grid.LoadFromColls(colls);
    EXPECT_EQ(Data(grid), (TRows{{"a", "1"}, {"b", ""}, {"c", ""}}));
}

TEST(AdvGrid, ExportThenImportGivesTheSameGridByteForByte) {
    TempDir dir;
    TAdvGrid source;
    // The texts hold the characters that would clash with the file format: the percent sign, the
    // column separator, a line break and a tab.
    Fill(source, {{"50%|x", "y"}, {"two\r\nlines", ""}, {"", "\t tab "}}, 1);
    std::string error;
    ASSERT_TRUE(source.ExportTableToFile(dir / "t.txt", error)) << error;
    std::string bytes;
    ASSERT_EQ(plat::ReadWholeFile(dir / "t.txt", bytes), plat::WholeFileStatus::Read);
    // Columns are joined by "|" and rows end in CR LF. Percent, bar, CR, LF and tab become % and
    // two hex digits, while plain blanks stay as they are. An empty cell still gets its separator.
    EXPECT_EQ(bytes, "50%25%7Cx|y\r\ntwo%0D%0Alines|\r\n|%09 tab \r\n");

    // A new table: its one empty row gives way to the imported ones.
    TAdvGrid copy;
    copy.SetColCount(3);
    copy.SetRowCount(2);
    TTableFileError readError;
    ASSERT_TRUE(copy.ImportTableFromFile(dir / "t.txt", readError)) << TableFileErrorText(readError);
    EXPECT_EQ(Data(copy), Data(source));
    ASSERT_TRUE(copy.ExportTableToFile(dir / "again.txt", error));
    std::string again;
    ASSERT_EQ(plat::ReadWholeFile(dir / "again.txt", again), plat::WholeFileStatus::Read);
    EXPECT_EQ(again, bytes);
}

TEST(AdvGrid, ImportAppendsAfterTheRowsAndDropsABlankCurrentRow) {
    TempDir dir;
    std::string error;
    // Bare LF line ends are accepted as well, and "m" without a separator fills only the first
    // column.
    ASSERT_TRUE(plat::ReplaceFileAtomically(dir / "t.txt", "n|1\nm\n", plat::ReplaceMode::KeepMode, error));
    struct Case {
        TRows rows;
        TRows expected;
    };
    // Only a wholly blank current row gives way. "held" has an empty second cell but still counts
    // as filled, so the imported rows go after it.
    const Case cases[] = {
        {{{"", ""}}, {{"n", "1"}, {"m", ""}}},
        {{{"held", ""}}, {{"held", ""}, {"n", "1"}, {"m", ""}}},
    };
    for (const Case& c : cases) {
        TAdvGrid grid;
        Fill(grid, c.rows, 1);
        TTableFileError readError;
        ASSERT_TRUE(grid.ImportTableFromFile(dir / "t.txt", readError));
        EXPECT_EQ(Data(grid), c.expected);
    }
}

TEST(AdvGrid, ImportIntoAFixedTableKeepsItsRowCount) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(plat::ReplaceFileAtomically(dir / "three.txt", "a\r\nb|2\r\nc\r\n",
                                            plat::ReplaceMode::KeepMode, error));
    ASSERT_TRUE(plat::ReplaceFileAtomically(dir / "one.txt", "a\r\n", plat::ReplaceMode::KeepMode, error));
    struct Case {
        const char* file;
        TRows expected;
    };
    // With two fixed rows, the third line of three.txt is dropped. Line "a" has no second field,
    // so the old "x" stays beside it. A row the file does not reach is cleared, as "y" is with
    // one.txt.
    const Case cases[] = {
        {"three.txt", {{"a", "x"}, {"b", "2"}}},
        {"one.txt", {{"a", "x"}, {"", ""}}},
    };
    for (const Case& c : cases) {
        TAdvGrid grid;
        grid.SetOptions(grid.Options() | GridOptionBit(TxGridOption::goFixedNumCols));
        Fill(grid, {{"x", "x"}, {"y", "y"}}, 1);
        TTableFileError readError;
        ASSERT_TRUE(grid.ImportTableFromFile(dir / c.file, readError));
        EXPECT_EQ(Data(grid), c.expected) << c.file;
    }
}

TEST(AdvGrid, AMalformedTableFileLeavesTheGridAsItWas) {
    TempDir dir;
    std::string error;
    // The first line is well formed and the second has a bad escape. The grid must not take over
    // the good line before the bad one is found.
    ASSERT_TRUE(plat::ReplaceFileAtomically(dir / "bad.txt", "new|row\r\nbroken %zz\r\n",
                                            plat::ReplaceMode::KeepMode, error));
    TAdvGrid grid;
    Fill(grid, {{"a", "1"}}, 1);
    TTableFileError readError;
    EXPECT_FALSE(grid.ImportTableFromFile(dir / "bad.txt", readError));
    // Lines are counted from 1.
    EXPECT_EQ(readError.Line, 2);
    EXPECT_EQ(Data(grid), (TRows{{"a", "1"}}));
}

TEST(AdvGrid, APasswordColumnIsShownMaskedButEditedAndExportedClear) {
    TempDir dir;
    TAdvGrid grid;
    grid.PasswordCol = 2;
    // The literal is split because a hex escape takes in every hex digit that follows, and the "c"
    // of "cret" is one.
    Fill(grid,
         {{"node", "s\xc3\xa9"
                   "cret"}},
         1);
    grid.SetCellText(2, 0, "Password");
    EXPECT_EQ(grid.ShownText(2, 0), "Password");
    // Six stars for seven bytes: the two-byte UTF-8 letter is masked as one character. The title
    // in row 0 of the same column is not masked.
    EXPECT_EQ(grid.ShownText(2, 1), "******");
    EXPECT_EQ(grid.ShownText(1, 1), "node");
    EXPECT_EQ(grid.GetEditText(2, 1), "s\xc3\xa9"
                                      "cret");
    std::string error;
    ASSERT_TRUE(grid.ExportTableToFile(dir / "p.txt", error));
    std::string bytes;
    ASSERT_EQ(plat::ReadWholeFile(dir / "p.txt", bytes), plat::WholeFileStatus::Read);
    EXPECT_EQ(bytes, "node|s\xc3\xa9"
                     "cret\r\n");
}

// Node passwords are exported in clear: the file is the owner's alone, whatever the umask lets
// through and whatever mode an older file had; a table without secrets keeps the older mode.
TEST(AdvGrid, AGridWithAPasswordColumnExportsAFileOnlyItsOwnerCanRead) {
    struct Case {
        mode_t umask;
        int oldMode; // -1: no file yet
        int32_t passwordCol;
        mode_t expected;
    };
    // With a password column an older mode can only narrow the result: 0666 and 0644 come out as
    // 0600, but 0400 stays 0400. Without one, 0664 is kept whole.
    const Case cases[] = {
        {0, -1, 2, 0600}, {0, 0666, 2, 0600}, {022, 0644, 2, 0600}, {0, 0400, 2, 0400}, {0, 0664, -1, 0664},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir / "export.txt";
        std::string error;
        if (c.oldMode >= 0) {
            ASSERT_TRUE(plat::ReplaceFileAtomically(path, "old\r\n", plat::ReplaceMode::KeepMode, error));
            // Sets the mode explicitly, since the mode given to a new file depends on the umask
            // the test runs under.
            ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.oldMode)), 0);
        }
        TAdvGrid grid;
        grid.PasswordCol = c.passwordCol;
        Fill(grid, {{"2:5020/1", "secret"}}, 1);
        // The umask belongs to the whole process, so it is changed for the export alone. It is put
        // back before the ASSERT, which would leave the function on failure and carry the case's
        // umask into later tests.
        const mode_t saved = ::umask(c.umask);
        const bool written = grid.ExportTableToFile(path, error);
        ::umask(saved);
        ASSERT_TRUE(written) << error;
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, c.expected) << "umask " << c.umask << ", old " << c.oldMode;
    }
}

TEST(AdvGrid, InvalidOperationsReportTheGridsErrors) {
    TAdvGrid grid;
    // At least one row and one column must stay unfixed, so a fixed count equal to the whole count
    // is already refused.
    EXPECT_EQ(FailureOf([&] { grid.SetFixedRows(grid.RowCount()); }),
              std::string("GF ") + GridFixedRowTooBig);
    EXPECT_EQ(FailureOf([&] { grid.SetFixedCols(grid.ColCount()); }),
              std::string("GF ") + GridFixedColTooBig);
    EXPECT_EQ(FailureOf([&] { grid.SetFixedCols(-1); }), std::string("GF ") + GridIndexOutOfRange);
    EXPECT_EQ(FailureOf([&] { grid.SetRow(grid.RowCount()); }), std::string("GF ") + GridIndexOutOfRange);
    EXPECT_EQ(FailureOf([&] { grid.ColWidth(-1); }), std::string("GF ") + GridIndexOutOfRange);
    EXPECT_EQ(FailureOf([&] { grid.SetRowCount(GridExtentLimit); }), std::string("GF ") + GridTooLarge);
    // Row and column views have as many entries as the grid has cells there, so inserting or
    // deleting a single entry is refused.
    EXPECT_EQ(FailureOf([&] { grid.Rows(1).Insert(0, "x"); }), std::string("GF ") + GridStringsInsertError);
    EXPECT_EQ(FailureOf([&] { grid.Cols(1).Delete(0); }), std::string("GF ") + GridStringsDeleteError);
}

TEST(AdvGrid, TitlesFromALanguageStringAndRightAlignedOnes) {
    TAdvGrid grid;
    LngGridColTitles(grid.CellSetter(), LngGridPopupItems);
    EXPECT_EQ(grid.GetCellText(0, 0), " Edit cell");
    EXPECT_EQ(grid.ShownText(2, 0), " Add row");
    // A leading "~" asks for right alignment. It is removed and blanks are put in front, so the
    // stored title is longer than the five letters of "Right".
    const std::string titles[] = {"No", "~Right", "Left"};
    grid.SetColTitles(titles);
    EXPECT_EQ(grid.GetCellText(0, 0), "No");
    EXPECT_EQ(grid.GetCellText(2, 0), "Left");
    const std::string right = grid.GetCellText(1, 0);
    EXPECT_EQ(Trimmed(right), "Right");
    EXPECT_NE(right[0], '~');
    EXPECT_GT(right.size(), 5u);
}

TEST(AdvGrid, RowAndColumnViewsGoToTheCells) {
    TAdvGrid grid;
    grid.Rows(2).Put(3, "r2c3");
    EXPECT_EQ(grid.GetCellText(3, 2), "r2c3");
    EXPECT_EQ(grid.Cols(3).Get(2), "r2c3");
    EXPECT_EQ(grid.Rows(2).Count(), grid.ColCount());
    EXPECT_EQ(grid.Cols(3).Count(), grid.RowCount());
    // Add fills the first empty cell and returns its index. Only cell 3 of row 2 is taken, so the
    // text goes to 0; in a row without an empty cell it returns -1, as checked at the end.
    EXPECT_EQ(grid.Rows(2).Add("first empty"), 0);
    grid.Rows(4).Assign(grid.Rows(2));
    EXPECT_EQ(grid.GetCellText(3, 4), "r2c3");
    grid.Rows(4).Clear();
    EXPECT_EQ(grid.GetCellText(3, 4), "");
    for (int c = 0; c < grid.ColCount(); ++c) grid.Rows(1).Put(c, "full");
    EXPECT_EQ(grid.Rows(1).Add("x"), -1);
}

TEST(AdvGrid, CellFontIsTheHandlersElseTheFixedFontForFixedCells) {
    TAdvGrid grid;
    QFont fixed = grid.font();
    fixed.setBold(true);
    grid.SetFixedFont(fixed);
    EXPECT_TRUE(grid.GetCellFont(0, 1).bold());
    EXPECT_TRUE(grid.GetCellFont(1, 0).bold());
    EXPECT_FALSE(grid.GetCellFont(1, 1).bold());
    // Once a handler is set, fixed cells no longer start from the fixed font: cell (0, 1) turns
    // italic but loses its bold.
    grid.OnGetFont = [](TAdvCustomGrid*, int col, int, QFont& font) { font.setItalic(col == 0); };
    EXPECT_FALSE(grid.GetCellFont(0, 1).bold());
    EXPECT_TRUE(grid.GetCellFont(0, 1).italic());
}

TEST(AdvGrid, PopupItemsFollowTheOptionsEachTimeTheyAreSet) {
    using enum TxGridOption;
    TAdvGrid grid;
    grid.BuildPopupMenu();
    // The actions are fetched once and kept, so the later checks show that SetOptions updates
    // these same items rather than building new ones.
    const QList<QAction*> items = grid.PopupMenu()->actions();
    ASSERT_EQ(items.size(), 12);
    EXPECT_EQ(items[2]->text(), "Add row");
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[5]->shortcut(), QKeySequence("Ctrl+Del"));
    // One character per menu item in order: "-" for a separator, "1" for enabled, "0" for
    // disabled. In "1-00000-11-1", items 2 to 6, the row commands, are off because the number of
    // rows is fixed.
    auto enabled = [&] {
        std::string shown;
        for (QAction* item : items) shown += item->isSeparator() ? '-' : item->isEnabled() ? '1' : '0';
        return shown;
    };
    EXPECT_EQ(enabled(), "0-00000-10-1");
    grid.SetOptions(grid.Options() | GridOptionBit(goEditing));
    EXPECT_EQ(enabled(), "1-11111-11-1");
    grid.SetOptions(grid.Options() | GridOptionBit(goFixedNumCols));
    EXPECT_EQ(enabled(), "1-00000-11-1");
    items[3]->setEnabled(true);
    // The options do not change here, yet setting them must still work out the item states afresh
    // and undo the line above.
    grid.SetOptions(grid.Options());
    EXPECT_FALSE(items[3]->isEnabled());

    TAdvGrid readOnly;
    readOnly.ReadOnly = true;
    readOnly.BuildPopupMenu();
    const QList<QAction*> disabled = readOnly.PopupMenu()->actions();
    // Separators are left out because their enabled state means nothing. The rest must be off,
    // even the two items that are enabled in a grid without goEditing.
    for (QAction* item : disabled) EXPECT_FALSE(item->isEnabled() && !item->isSeparator());
}

} // namespace
