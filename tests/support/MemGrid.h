#pragma once
// A table grid in memory: one title row, column 0 for the row numbers, and a record of the row
// the rules brought forward.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "config/rules/GridRows.h"

// One data row per entry, each a list of the data cells from column 1 on.
using TMemRows = std::vector<std::vector<std::string>>;

class TMemGrid : public TGridRows {
public:
    explicit TMemGrid(const TMemRows& rows = {{}}) {
        rowCount_ = 1 + static_cast<int>(rows.size());
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < rows[r].size(); ++c)
                SetCellText(static_cast<int>(c) + 1, static_cast<int>(r) + 1, rows[r][c]);
    }

    int RowCount() const override { return rowCount_; }
    int FixedRows() const override { return 1; }
    void SetRowCount(int count) override { rowCount_ = count; }
    std::string CellText(int col, int row) const override {
        auto it = cells_.find({col, row});
        return it == cells_.end() ? std::string() : it->second;
    }
    void SetCellText(int col, int row, const std::string& text) override { cells_[{col, row}] = text; }
    void SelectRow(int row) override { Selected = row; }
    void RenumberRows() override {
        for (int r = 1; r < rowCount_; ++r) SetCellText(0, r, std::to_string(r));
    }
    HWND OwnerWindow() const override { return 0; }

    int Selected = -1;

private:
    int rowCount_ = 2;
    std::map<std::pair<int, int>, std::string> cells_;
};
