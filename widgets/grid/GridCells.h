#pragma once
// The cells of the table grid: a sparse list of rows, each a sparse list of a text and an object
// per column. A row is made when a cell of it is first written, so an unwritten cell reads as
// empty text and no object.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/TObject.h"
#include "widgets/grid/SparseList.h"
#include "widgets/grid/StringSparseList.h"

class TGridCells {
public:
    std::string Text(int32_t col, int32_t row) const;
    void SetText(int32_t col, int32_t row, std::string_view text);
    TObject* Object(int32_t col, int32_t row) const;
    void SetObject(int32_t col, int32_t row, TObject* object);

    // Every row's cell moves from one column to the other, the columns between close up.
    void MoveColumn(int32_t from, int32_t to);
    void MoveRow(int32_t from, int32_t to) { rows_.Move(from, to); }
    void Clear() { rows_.Clear(); }

private:
    const TStringSparseList* Row(int32_t row) const;
    TStringSparseList& MakeRow(int32_t row);

    TSparseList<std::unique_ptr<TStringSparseList>> rows_;
};
