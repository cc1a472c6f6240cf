/*
 * Checks the text format that carries grid cells to and from a file: cells separated by bars, one
 * line per row, special bytes written as percent escapes. The tests go from single cells through
 * whole texts to files on disk, then to filling a grid row from a parsed line. Parsing is all or
 * nothing: on an error the line list is empty and the error record tells where it failed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "widgets/grid/GridTableFile.h"

namespace {

TEST(GridTableFile, EscapesControlBytesPercentAndBar) {
    struct Case {
        std::string cell;
        std::string written;
    };
    // Bytes below 0x20, the percent sign and the bar are escaped, while 0x7f and bytes above it
    // pass unchanged. The explicit length in the fourth case keeps the leading zero byte, which
    // would otherwise end the string.
    const Case cases[] = {
        {"50%|x", "50%25%7Cx"},
        {"a\tb", "a%09b"},
        {"line\r\nbreak", "line%0D%0Abreak"},
        {std::string("\0\x1f ~", 4), "%00%1F ~"},
        {"\xd0\x90\x7f", "\xd0\x90\x7f"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeTableCell(c.cell), c.written) << c.written;
        EXPECT_EQ(UnescapeTableCell(c.written), c.cell) << c.written;
    }
    // Reading is wider than writing: lower-case digits are accepted, and so is an escape for a
    // character that the writer leaves plain.
    EXPECT_EQ(UnescapeTableCell("%7c%2a"), "|*");
    for (const char* bad : {"%", "a%4", "%G1", "%4g", "50%"})
        EXPECT_EQ(UnescapeTableCell(bad), std::nullopt) << bad;
}

TEST(GridTableFile, WritesTheDataCellsOfEveryDataRow) {
    TGridCells cells;
    cells.SetText(1, 0, "Title");
    cells.SetText(0, 1, "1");
    cells.SetText(1, 1, "50%|x");
    cells.SetText(2, 1, "y");
    cells.SetText(1, 2, "a");
    cells.SetText(3, 2, " b ");
    cells.SetText(1, 9, "beyond the rows");
    // The end of each range is not included, so columns 1 to 3 and rows 1 to 3 are written. Three
    // cells need two bars, hence "||" for the empty row 3. The title row, column 0 and row 9 stay
    // out.
    EXPECT_EQ(ExportTableText(cells, {1, 4, 1, 4}), "50%25%7Cx|y|\r\na|| b \r\n||\r\n");
    EXPECT_EQ(ExportTableText(cells, {1, 2, 1, 1}), "");
}

TEST(GridTableFile, ReadsEveryLineEndAndCutsAtEachBar) {
    std::vector<TTableLine> lines;
    TTableFileError error;
    // A pair of CR and LF counts as one line end in either order, so no empty line appears between
    // "d" and "e". The bars after "e" open two more empty cells, and the final line end starts no
    // further line.
    ASSERT_TRUE(ParseTableText("a|b\r\nc\rd\n\re||\n", lines, error));
    const std::vector<TTableLine> expected{{"a", "b"}, {"c"}, {"d"}, {"e", "", ""}};
    EXPECT_EQ(lines, expected);
    // An empty line is one empty cell, not a line without cells, and the last line needs no line
    // end.
    ASSERT_TRUE(ParseTableText("\r\n\r\nlast", lines, error));
    EXPECT_EQ(lines, (std::vector<TTableLine>{{""}, {""}, {"last"}}));
    ASSERT_TRUE(ParseTableText("", lines, error));
    EXPECT_TRUE(lines.empty());
}

TEST(GridTableFile, RefusesTheWholeFileAtABadEscapeNamingTheLine) {
    std::vector<TTableLine> lines;
    TTableFileError error;
    // The good first line is dropped too, so a caller cannot take over half a file.
    EXPECT_FALSE(ParseTableText("good|row\r\nfine|50%\r\nnever read\r\n", lines, error));
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(error.Line, 2);
    EXPECT_EQ(TableFileErrorText(error), "Line 2: cell 2 holds a '%' not followed by two hexadecimal digits");
}

TEST(GridTableFile, RefusesMoreRowsThanTheLimit) {
    std::vector<TTableLine> lines;
    TTableFileError error;
    // Each newline makes one empty row. The limit itself is still accepted, and one more row is
    // refused with its own line number.
    ASSERT_TRUE(ParseTableText(std::string(size_t(TableFileLineLimit), '\n'), lines, error));
    EXPECT_EQ(lines.size(), size_t(TableFileLineLimit));
    EXPECT_FALSE(ParseTableText(std::string(size_t(TableFileLineLimit) + 1, '\n'), lines, error));
    EXPECT_EQ(error.Line, TableFileLineLimit + 1);
    EXPECT_TRUE(lines.empty());
}

TEST(GridTableFile, ReadsAFileWholeWithinTheSizeLimit) {
    TempDir dir;
    std::vector<TTableLine> lines;
    TTableFileError error;
    EXPECT_FALSE(ReadTableFile(dir / "missing.txt", lines, error));
    EXPECT_TRUE(error.Unopened);

    std::string refused;
    ASSERT_TRUE(
        WriteTableFile(dir / "big.txt", std::string(size_t(TableFileSizeLimit) + 1, 'x'), false, refused));
    // Clears the Unopened mark left by the missing file, so the check below speaks only about this
    // read.
    error = {};
    EXPECT_FALSE(ReadTableFile(dir / "big.txt", lines, error));
    EXPECT_FALSE(error.Unopened);
    EXPECT_EQ(TableFileErrorText(error), "the file is larger than 4 MiB");

    ASSERT_TRUE(WriteTableFile(dir / "small.txt", "a|b\r\n", false, refused));
    ASSERT_TRUE(ReadTableFile(dir / "small.txt", lines, error));
    EXPECT_EQ(lines, (std::vector<TTableLine>{{"a", "b"}}));
}

TEST(GridTableFile, ATableWithASecretIsNeverReadableByOthers) {
    TempDir dir;
    const std::string path = dir / "passwords.txt";
    std::string error;
    ASSERT_TRUE(WriteTableFile(path, "old\r\n", false, error));
    ::chmod(path.c_str(), 0644);
    // The file already exists with mode 0644, so setting the mode only at creation would not be
    // enough: the write must narrow it to 0600.
    ASSERT_TRUE(WriteTableFile(path, "secret\r\n", true, error));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(WriteTableFile(dir / "no-such-dir/t.txt", "x", true, error));
    EXPECT_FALSE(error.empty());
}

TEST(GridTableFile, FillsTheDataColumnsAPieceEach) {
    TGridCells cells;
    cells.SetText(1, 1, "kept 1");
    cells.SetText(3, 1, "kept 3");
    // Two pieces for three columns leave the third cell as it was.
    FillTableRow(cells, 1, {"x", "y"}, 1, 4);
    EXPECT_EQ(cells.Text(1, 1), "x");
    EXPECT_EQ(cells.Text(2, 1), "y");
    EXPECT_EQ(cells.Text(3, 1), "kept 3");
    // Column 4 is the excluded end, so the fourth piece is dropped.
    FillTableRow(cells, 2, {"a", "b", "c", "ignored"}, 1, 4);
    EXPECT_EQ(cells.Text(3, 2), "c");
    EXPECT_EQ(cells.Text(4, 2), "");
}

} // namespace
