#pragma once
// The grid table file: plain 8-bit text without a header, one line per data row ended by CR LF,
// the data cells of a row separated by '|'. Bytes below 0x20, '%' and '|' in a cell are written
// as '%' and two upper-case hexadecimal digits, so every row stays one line and a cell never
// splits. Titles, row numbers and cell objects are not written.
//
// A table file is outside input: it is read whole or not at all, so that a malformed or oversized
// file leaves the grid as it was.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "widgets/grid/GridCells.h"

constexpr char TableCellSeparator = '|';
constexpr char TableEscape = '%';
constexpr std::string_view TableLineEnd = "\r\n";

// Tables are configuration lists of a few hundred rows; these bound what an import may cost.
constexpr int64_t TableFileSizeLimit = int64_t(4) << 20;
constexpr int32_t TableFileLineLimit = 100000;

// The data part of a grid: columns fixedCols to colCount - 1 of rows fixedRows to rowCount - 1.
struct TGridExtent {
    int32_t FixedCols = 0;
    int32_t ColCount = 0;
    int32_t FixedRows = 0;
    int32_t RowCount = 0;
};

std::string EscapeTableCell(std::string_view cell);
// nullopt when a '%' is not followed by two hexadecimal digits (of either case).
std::optional<std::string> UnescapeTableCell(std::string_view piece);

// The whole file: every data row as one line.
std::string ExportTableText(const TGridCells& cells, const TGridExtent& extent);

// One line of the file, cut at each '|' and unescaped.
using TTableLine = std::vector<std::string>;

struct TTableFileError {
    // From 1; 0 when the error is not about one line (the file as a whole).
    int32_t Line = 0;
    std::string Reason;
    // The file could not be opened at all (as against refused for what it is or holds).
    bool Unopened = false;
};

// "Line n: reason", or the reason alone.
std::string TableFileErrorText(const TTableFileError& error);

// Lines end in CR, LF, CR LF or LF CR. False, with the error, at the first line with a '%' not
// followed by two hexadecimal digits or past the line limit; lines then holds nothing.
[[nodiscard]] bool ParseTableText(std::string_view text, std::vector<TTableLine>& lines,
                                  TTableFileError& error);

// Reads and parses the file; a file that cannot be read, is no regular file or is larger than the
// size limit is an error about the whole file.
[[nodiscard]] bool ReadTableFile(const std::string& path, std::vector<TTableLine>& lines,
                                 TTableFileError& error);

// Writes the text through an atomic replacement. A table with a secret column is made 0600 (an
// existing file keeps a stricter mode); any other keeps the mode of the file it replaces.
[[nodiscard]] bool WriteTableFile(const std::string& path, std::string_view text, bool holdsSecret,
                                  std::string& error);

// Piece i goes to data column fixedCols + i of the row; pieces beyond the last data column are
// ignored and the cells no piece reaches keep what they held.
void FillTableRow(TGridCells& cells, int32_t row, const TTableLine& line, int32_t fixedCols,
                  int32_t colCount);
