// A grid table file is outside input that the user picks: any bytes are read without a crash,
// and what a file fills into a grid is what that grid writes and reads back, cell for cell.
//
// Input: the bytes of a table file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/FuzzCheck.h"
#include "widgets/grid/GridTableFile.h"

namespace {

// Row numbers in column 0, then the data columns.
constexpr int32_t FixedCols = 1;
constexpr int32_t ColCount = 7;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<TTableLine> lines;
    TTableFileError error;
    if (!ParseTableText(text, lines, error)) {
        FuzzCheck(lines.empty(), "a refused file gives no lines");
        FuzzCheck(error.Line > 0, "a refused file names its line");
        return 0;
    }

    TGridCells cells;
    const auto rows = static_cast<int32_t>(lines.size());
    for (int32_t row = 0; row < rows; ++row) {
        const TTableLine& line = lines[size_t(row)];
        FuzzCheck(!line.empty(), "a line holds at least one cell");
        for (const std::string& cell : line)
            FuzzCheck(UnescapeTableCell(EscapeTableCell(cell)) == cell, "a cell survives its escaping");
        FillTableRow(cells, row, line, FixedCols, ColCount);
    }

    const std::string written = ExportTableText(cells, {FixedCols, ColCount, 0, rows});
    std::vector<TTableLine> again;
    FuzzCheck(ParseTableText(written, again, error), "a written table reads back");
    FuzzCheck(again.size() == lines.size(), "every row is one line");
    for (int32_t row = 0; row < rows; ++row) {
        const TTableLine& line = again[size_t(row)];
        FuzzCheck(line.size() == size_t(ColCount - FixedCols), "every line holds every data cell");
        for (int32_t col = FixedCols; col < ColCount; ++col)
            FuzzCheck(line[size_t(col - FixedCols)] == cells.Text(col, row), "a cell reads back as written");
    }
    return 0;
}
