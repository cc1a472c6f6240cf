/*
 * Moves the grid's table to and from text files, with the user choosing the file. The commands ask
 * for a path, call the matching file method and show its error along with the path. An import
 * first reads the whole file into lines and only then touches the grid, so a failed read leaves
 * the cells as they were.
 */
#include "widgets/AdvGrid.h"

#include <QFileDialog>

#include "core/base/LngTools.h"
#include "core/base/Notices.h"
#include "resources/LngIds.h"

namespace {

// "Text files (*.txt)|*.txt|All Files (*.*)|*.*": every caption, whose patterns the dialog reads
// from it.
QStringList DialogFilters(const std::string& filter) {
    QStringList filters;
    const std::vector<std::string> pieces = SplitLngTokens(filter);
    // Captions stand at the even places and bare patterns at the odd ones, so four pieces give two
    // filters.
    for (size_t i = 0; i < pieces.size(); i += 2) filters << QString::fromStdString(pieces[i]);
    return filters;
}

// An empty name when the dialog was cancelled.
std::string AskTableFile(QWidget* parent, int32_t title, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent, QString::fromStdString(LngStr(title)));
    dialog.setAcceptMode(mode);
    dialog.setNameFilters(DialogFilters(LngStr(LngGridTableFilter)));
    if (mode == QFileDialog::AcceptSave) {
        dialog.setDefaultSuffix("txt");
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    // The name list is checked too, because first() needs a list that is not empty.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first().toStdString();
}

} // namespace

bool TAdvGrid::ExportTableToFile(const std::string& path, std::string& error) const {
    // The extent starts behind the fixed columns and rows, so titles and row numbers are not part
    // of the range.
    const TGridExtent extent{TAdvCustomGrid::FixedCols(), ColCount(), TAdvCustomGrid::FixedRows(),
                             TAdvCustomGrid::RowCount()};
    return WriteTableFile(path, ExportTableText(cells_, extent), PasswordCol >= 0, error);
}

void TAdvGrid::ExportTable() {
    const std::string path = AskTableFile(this, LngExportStringGrid, QFileDialog::AcceptSave);
    if (path.empty()) return;
    std::string error;
    if (!ExportTableToFile(path, error)) ShowError(error + "\r\n\r\n" + path, OwnerWindow());
}

bool TAdvGrid::ImportTableFromFile(const std::string& path, TTableFileError& error) {
    std::vector<TTableLine> lines;
    if (!ReadTableFile(path, lines, error)) return false;
    ImportTableLines(lines);
    return true;
}

// Tables with a fixed set of rows are overwritten from the top; others get the lines added below
// their rows. Either way the row numbers are renewed last, once the row count is final.
void TAdvGrid::ImportTableLines(const std::vector<TTableLine>& lines) {
    BeginUpdate();
    needsRepaint_ = true;
    const int fixedCols = TAdvCustomGrid::FixedCols();
    if (HasOption(TxGridOption::goFixedNumCols)) {
        int row = FixedRows();
        for (const TTableLine& line : lines) {
            // Lines beyond the last row are ignored, as this kind of table may not grow.
            if (row >= RowCount()) break;
            FillTableRow(cells_, row++, line, fixedCols, ColCount());
        }
        // Rows the file had no line for are emptied, so no old text stays mixed with the new.
        for (; row < RowCount(); ++row) ClearRow(row);
    } else {
        // A row per line after the existing ones, an empty line too.
        int row = RowCount();
        // Here row still holds the old count, which is the index of the first added row.
        SetRowCount(row + int(lines.size()));
        for (const TTableLine& line : lines) {
            ClearRow(row);
            FillTableRow(cells_, row++, line, fixedCols, ColCount());
        }
        // Removes a blank current row, such as the single empty one of a new table: importing 3
        // lines makes 4 body rows, then 3.
        if (RowBlank(Row())) DeleteRow();
    }
    RenumberIfDigital();
    EndUpdate();
}

void TAdvGrid::ImportTable() {
    const std::string path = AskTableFile(this, LngImportStringGrid, QFileDialog::AcceptOpen);
    if (path.empty()) return;
    TTableFileError error;
    // A file that cannot be opened ends the command without a word, as a cancelled dialog does.
    if (!ImportTableFromFile(path, error) && !error.Unopened)
        ShowError(TableFileErrorText(error) + "\r\n\r\n" + path, OwnerWindow());
}
