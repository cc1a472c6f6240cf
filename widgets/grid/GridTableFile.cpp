/*
 * Turns the data cells of a grid into text and a file's text back into rows of cells. On the way
 * out ExportTableText escapes each cell and WriteTableFile stores the text it is given; on the way
 * in ReadTableFile loads the file, ParseTableText cuts and unescapes it, and FillTableRow puts one
 * parsed line into the grid. Parsing never touches the grid, so a caller can wait to fill rows
 * until the whole file has been accepted.
 */
#include "widgets/grid/GridTableFile.h"

#include "core/io/MemStreams.h"
#include "core/io/TextReader.h"
#include "platform/Errors.h"
#include "platform/StoredFiles.h"

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool NeedsEscape(unsigned char c) {
    return c < 0x20 || c == TableEscape || c == TableCellSeparator;
}

std::string FileErrorText(uint32_t code) {
    if (code == plat::ErrorFileTooLarge)
        return "the file is larger than " + std::to_string(TableFileSizeLimit >> 20) + " MiB";
    return plat::SystemErrorText(code);
}

} // namespace

std::string EscapeTableCell(std::string_view cell) {
    std::string out;
    out.reserve(cell.size());
    for (char ch : cell) {
        // Unsigned, as a signed char of 0x80 or above would be negative: it would count as below
        // 0x20, and the shifted value would index outside HexDigits.
        auto c = static_cast<unsigned char>(ch);
        if (NeedsEscape(c)) {
            // For example '|' is 0x7C and becomes %7C.
            out += TableEscape;
            out += HexDigits[c >> 4];
            out += HexDigits[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

std::optional<std::string> UnescapeTableCell(std::string_view piece) {
    std::string out;
    out.reserve(piece.size());
    for (size_t i = 0; i < piece.size(); ++i) {
        if (piece[i] != TableEscape) {
            out += piece[i];
            continue;
        }
        // Both digits must lie inside the piece: "%4" has size 2 and is refused at i = 0, while
        // "%41" passes and gives 4 * 16 + 1 = 65, an 'A'.
        if (i + 2 >= piece.size()) return std::nullopt;
        int high = HexValue(piece[i + 1]);
        int low = HexValue(piece[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        // The loop adds the third step, so a decoded byte is not examined again: %257C yields the
        // text %7C, not a '|'.
        i += 2;
    }
    return out;
}

std::string ExportTableText(const TGridCells& cells, const TGridExtent& extent) {
    std::string text;
    for (int32_t row = extent.FixedRows; row < extent.RowCount; ++row) {
        for (int32_t col = extent.FixedCols; col < extent.ColCount; ++col) {
            if (col > extent.FixedCols) text += TableCellSeparator;
            text += EscapeTableCell(cells.Text(col, row));
        }
        text += TableLineEnd;
    }
    return text;
}

std::string TableFileErrorText(const TTableFileError& error) {
    if (error.Line == 0) return error.Reason;
    return "Line " + std::to_string(error.Line) + ": " + error.Reason;
}

bool ParseTableText(std::string_view text, std::vector<TTableLine>& lines, TTableFileError& error) {
    lines.clear();
    if (text.empty()) return true;
    TxCustomMemoryStream stream;
    stream.SetPointer(text.data(), static_cast<int64_t>(text.size()));
    std::unique_ptr<TTextReader> reader = CreateTextReader(&stream);
    if (!reader) {
        error = {0, "the file cannot be read"};
        return false;
    }
    // Collected apart and moved over at the end, so a failure at a later line leaves lines empty.
    std::vector<TTableLine> parsed;
    std::string line;
    while (reader->ReadLine(line)) {
        const auto number = static_cast<int32_t>(parsed.size()) + 1;
        if (number > TableFileLineLimit) {
            error = {number, "more than " + std::to_string(TableFileLineLimit) + " rows"};
            return false;
        }
        TTableLine cells;
        size_t start = 0;
        // Cuts before unescaping, so an escaped '|' stays within its cell. "a|" gives two cells,
        // the second empty, and an empty line gives one empty cell.
        for (;;) {
            size_t end = line.find(TableCellSeparator, start);
            std::string_view piece =
                std::string_view(line).substr(start, end == std::string::npos ? end : end - start);
            std::optional<std::string> cell = UnescapeTableCell(piece);
            if (!cell) {
                error = {number, "cell " + std::to_string(cells.size() + 1) +
                                     " holds a '%' not followed by two hexadecimal digits"};
                return false;
            }
            cells.push_back(std::move(*cell));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        parsed.push_back(std::move(cells));
    }
    lines = std::move(parsed);
    return true;
}

bool ReadTableFile(const std::string& path, std::vector<TTableLine>& lines, TTableFileError& error) {
    lines.clear();
    std::string text;
    const plat::WholeFileStatus status = plat::ReadWholeFile(path, text, TableFileSizeLimit);
    if (status != plat::WholeFileStatus::Read) {
        // Missing gets its code here; for the other failures LastError() is read before a further
        // call could change it.
        const uint32_t code =
            status == plat::WholeFileStatus::Missing ? plat::ErrorFileNotFound : plat::LastError();
        error = {0, FileErrorText(code)};
        error.Unopened = code != plat::ErrorFileTooLarge && code != plat::ErrorNotRegularFile;
        return false;
    }
    return ParseTableText(text, lines, error);
}

bool WriteTableFile(const std::string& path, std::string_view text, bool holdsSecret, std::string& error) {
    return plat::ReplaceFileAtomically(
        path, text, holdsSecret ? plat::ReplaceMode::OwnerOnly : plat::ReplaceMode::KeepMode, error);
}

void FillTableRow(TGridCells& cells, int32_t row, const TTableLine& line, int32_t fixedCols,
                  int32_t colCount) {
    for (size_t i = 0; i < line.size(); ++i) {
        // Summed in 64 bits, so it cannot overflow before the test. With fixedCols 1 and colCount
        // 3, pieces 0 and 1 go to columns 1 and 2 and piece 2 ends the loop.
        const int64_t col = fixedCols + static_cast<int64_t>(i);
        if (col >= colCount) break;
        cells.SetText(static_cast<int32_t>(col), row, line[i]);
    }
}
