#pragma once
// The rows and cells of a table grid as the configuration rules read and fill them, without a
// widget: the dialogs' table grid implements it, tests use a table in memory. Row and
// column indexes count the fixed rows and columns (titles in row 0, row numbers in column 0).

#include <string>

#include "core/base/xBase.h"

class TGridRows {
public:
    virtual ~TGridRows() = default;

    virtual int RowCount() const = 0;
    virtual int FixedRows() const = 0;
    virtual void SetRowCount(int count) = 0;
    virtual std::string CellText(int col, int row) const = 0;
    virtual void SetCellText(int col, int row, const std::string& text) = 0;
    // Makes the row the current one, so that the user sees the entry a message is about.
    virtual void SelectRow(int row) = 0;
    // Writes the row numbers when the grid shows them.
    virtual void RenumberRows() = 0;
    // The window that owns the grid, for the messages about it.
    virtual HWND OwnerWindow() const = 0;

    int DataRowCount() const { return RowCount() - FixedRows(); }
    // The grid row of data row n (from 1, as the messages count them).
    int GridRow(int n) const { return FixedRows() + n - 1; }
};
