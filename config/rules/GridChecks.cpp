/*
 * Checks address grids row by row and stops at the first problem, selecting the row concerned so
 * that the user sees it. Rows are counted from 1 in messages, and GridRow turns that number into a
 * grid index past the fixed rows.
 */
#include "config/rules/GridChecks.h"

#include <map>
#include <tuple>

#include "core/base/LngTools.h"
#include "core/ftn/xFido.h"
#include "core/text/xText.h"
#include "resources/LngIds.h"

namespace {

using TAddrKey = std::tuple<int32_t, int32_t, int32_t, int32_t>;

TAddrKey KeyOf(const TFidoAddress& a) {
    return {a.Zone, a.Net, a.Node, a.Point};
}

} // namespace

bool CheckDuplicateAddresses(const TRowAddresses& rows, TGridRows& grid, int32_t messageId) {
    std::map<TAddrKey, int> firstRow;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        for (const TFidoAddress& addr : rows[i]) {
            // emplace keeps an existing entry, so the map holds the first row of each address. If
            // rows 1 and 3 share one, row 3 is selected and the message names 3 and 1.
            auto [at, added] = firstRow.emplace(KeyOf(addr), row);
            if (added) continue;
            grid.SelectRow(grid.GridRow(row));
            ShowError(FormatLng(messageId, FidoAddrStr(addr), row, at->second), grid.OwnerWindow());
            return false;
        }
    }
    return true;
}

bool ValidAkaGrid(TGridRows& grid) {
    const int rows = grid.DataRowCount();
    for (int n = 1; n <= rows; ++n) {
        const int row = grid.GridRow(n);
        const std::string masks = TrimBlanks(grid.CellText(1, row));
        if (masks.empty()) {
            // A blank row is accepted only when it is the sole one; among several it is an error.
            if (rows == 1) return true;
            grid.SelectRow(row);
            ShowError(FormatLng(LngEmptyAddressLine, n), grid.OwnerWindow());
            return false;
        }
        // Both checks receive the owner window for their message, so only the selection is left to
        // do here.
        if (!CheckAddrMaskList(masks, grid.OwnerWindow()) ||
            !CheckAddrList(grid.CellText(2, row), grid.OwnerWindow())) {
            grid.SelectRow(row);
            return false;
        }
    }
    return true;
}

bool RefuseGridRow(TGridRows& grid, int row, HWND owner, const std::string& text) {
    grid.SelectRow(row);
    ShowError(text, owner);
    return false;
}
