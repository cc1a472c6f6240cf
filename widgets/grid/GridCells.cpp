/*
 * Finds or makes the row and hands the column to its TStringSparseList; reads never make a row,
 * and a cell needs a non-empty text before it can take an object.
 */
#include "widgets/grid/GridCells.h"

const TStringSparseList* TGridCells::Row(int32_t row) const {
    const std::unique_ptr<TStringSparseList>* slot = rows_.Get(row);
    return slot ? slot->get() : nullptr;
}

TStringSparseList& TGridCells::MakeRow(int32_t row) {
    std::unique_ptr<TStringSparseList>& slot = rows_.Slot(row);
    if (!slot) slot = std::make_unique<TStringSparseList>();
    return *slot;
}

std::string TGridCells::Text(int32_t col, int32_t row) const {
    const TStringSparseList* cells = Row(row);
    return cells ? cells->Get(col) : std::string();
}

void TGridCells::SetText(int32_t col, int32_t row, std::string_view text) {
    // Clearing a cell of an unwritten row would otherwise store an empty row.
    if (text.empty() && !Row(row)) return;
    MakeRow(row).Put(col, text);
}

TObject* TGridCells::Object(int32_t col, int32_t row) const {
    const TStringSparseList* cells = Row(row);
    return cells ? cells->GetObject(col) : nullptr;
}

void TGridCells::SetObject(int32_t col, int32_t row, TObject* object) {
    if (!object && !Row(row)) return;
    MakeRow(row).PutObject(col, object);
}

void TGridCells::MoveColumn(int32_t from, int32_t to) {
    rows_.ForAll([from, to](int32_t, std::unique_ptr<TStringSparseList>& cells) {
        cells->Move(from, to);
        // 0 keeps ForAll going to the next row; with from 1 and to 3, columns 2 and 3 become 1 and
        // 2.
        return 0;
    });
}
