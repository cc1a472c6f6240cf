/*
 * Carries out the row commands of the grid and moves its columns to and from string lists. Rows
 * are shifted by copying cell texts, and the fixed columns are left out of copying and clearing.
 * Each command works between BeginUpdate and EndUpdate, which nest when one command calls another,
 * and the row numbers are renewed after the rows have settled.
 */
#include "widgets/AdvGrid.h"

#include "core/base/LngTools.h"
#include "resources/LngIds.h"

namespace {

// Characters up to the blank go at both ends, control characters with them.
std::string TrimCell(std::string_view text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
    return std::string(text.substr(first, last - first));
}

} // namespace

void TAdvGrid::ClearRow(int row) {
    for (int c = TAdvCustomGrid::FixedCols(); c < ColCount(); ++c) SetCellText(c, row, "");
}

void TAdvGrid::CopyRow(int from, int to) {
    for (int c = TAdvCustomGrid::FixedCols(); c < ColCount(); ++c) SetCellText(c, to, GetCellText(c, from));
}

bool TAdvGrid::RowBlank(int row) const {
    for (int c = TAdvCustomGrid::FixedCols(); c < ColCount(); ++c)
        if (!TrimCell(GetCellText(c, row)).empty()) return false;
    return true;
}

// The new row takes the place of the current one. With rows 1 to 3 and row 2 current, 3 is copied
// to 4, then 2 to 3, and row 2 is cleared.
void TAdvGrid::InsertRow() {
    BeginUpdate();
    const int current = Row();
    SetRowCount(RowCount() + 1);
    // Runs from the bottom up; from the top down, each copy would overwrite the row to be copied
    // next.
    for (int r = RowCount() - 2; r >= current; --r) CopyRow(r, r + 1);
    ClearRow(current);
    RenumberIfDigital();
    EndUpdate();
}

void TAdvGrid::AppendRow() {
    BeginUpdate();
    SetRowCount(RowCount() + 1);
    const int last = RowCount() - 1;
    ClearRow(last);
    SetRow(last);
    RenumberIfDigital();
    EndUpdate();
}

void TAdvGrid::DuplicateRow() {
    BeginUpdate();
    InsertRow();
    const int current = Row();
    // InsertRow has pushed the original down by one, so its text is now read from the row below.
    for (int c = TAdvCustomGrid::FixedCols(); c < ColCount(); ++c)
        SetCellText(c, current, GetCellText(c, current + 1));
    EndUpdate();
}

void TAdvGrid::DeleteRow() {
    BeginUpdate();
    // The last body row is emptied instead of removed, so this command leaves at least one to type
    // in.
    if (RowCount() - FixedRows() <= 1) {
        ClearRow(Row());
    } else {
        const int last = RowCount() - 1;
        // Runs from the top down, so each row is read before it is overwritten.
        for (int r = Row(); r < last; ++r) CopyRow(r + 1, r);
        // The row that goes keeps nothing, so a later row at its place starts empty.
        ClearRow(last);
        SetRowCount(last);
    }
    RenumberIfDigital();
    EndUpdate();
}

void TAdvGrid::DeleteAllRows() {
    if (!ConfirmLng(LngDeleteAllRows, OwnerWindow())) return;
    BeginUpdate();
    for (int r = FixedRows() + 1; r < RowCount(); ++r) ClearRow(r);
    SetRowCount(FixedRows() + 1);
    // One body row is left now, so this call takes the clearing branch and renews the row numbers.
    DeleteRow();
    EndUpdate();
}

void TAdvGrid::StoreToColls(std::span<TStringColl* const> colls) {
    for (size_t i = 0; i < colls.size(); ++i) {
        TStringColl& coll = *colls[i];
        coll.FreeAll();
        const int col = TAdvCustomGrid::FixedCols() + int(i);
        for (int r = FixedRows(); r < RowCount(); ++r) coll.Add(TrimCell(GetCellText(col, r)));
    }
    // A fixed set of rows keeps its blank ones, so that list positions still match the rows.
    if (HasOption(TxGridOption::goFixedNumCols) || colls.empty()) return;
    for (;;) {
        const int64_t count = colls[0]->Count();
        if (count == 0) return;
        // A row is dropped only if it is empty in all lists. Columns "a", "", "" and "b", "c", ""
        // end with two entries each. The lists were filled from the same rows, so one count and
        // one index serve them all.
        for (TStringColl* coll : colls)
            if (!coll->StringAt(count - 1).empty()) return;
        for (TStringColl* coll : colls) coll->FreeAt(count - 1);
    }
}

void TAdvGrid::LoadFromColls(std::span<TStringColl* const> colls) {
    BeginUpdate();
    for (size_t i = 0; i < colls.size(); ++i) {
        const TStringColl& coll = *colls[i];
        const int col = TAdvCustomGrid::FixedCols() + int(i);
        for (int64_t j = 0; j < coll.Count(); ++j) {
            const int row = FixedRows() + int(j);
            // Rows are added as the lists need them, so lists of different lengths may be loaded
            // together.
            if (row >= RowCount()) SetRowCount(row + 1);
            SetCellText(col, row, TrimCell(coll.StringAt(j)));
        }
    }
    RenumberIfDigital();
    EndUpdate();
}
