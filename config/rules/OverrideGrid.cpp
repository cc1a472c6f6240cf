/*
 * Moves node overrides between a collection and a two-column grid, and sorts them. Sorting reads
 * the grid into the collection, orders that and writes it back, so edits in the grid are checked
 * first.
 */
#include "config/rules/OverrideGrid.h"

#include <algorithm>

#include "config/rules/GridChecks.h"
#include "core/base/LngTools.h"
#include "core/ftn/xFido.h"
#include "core/text/xText.h"
#include "resources/LngIds.h"

namespace {

constexpr int OverrideCol = 2;

// Joins the parts into text that compares in the wanted order. Left padding makes node 9 sort
// before 10, while the net is padded on the right and compares as text: 1000 comes before 463.
std::string SortKey(const TFidoAddress& a) {
    return AddLeftSpaces(std::to_string(a.Zone), AddressSortFieldWidth) +
           AddRightSpaces(std::to_string(a.Net), AddressSortFieldWidth) +
           AddLeftSpaces(std::to_string(a.Node), AddressSortFieldWidth) +
           AddLeftSpaces(std::to_string(a.Point), AddressSortFieldWidth);
}

} // namespace

void OvrCollToGrid(const TAbsNodeOvrColl& coll, TGridRows& grid) {
    const int count = static_cast<int>(coll.Count());
    // An empty collection still gets one data row, whose cells are cleared because they may hold
    // earlier text.
    grid.SetRowCount(grid.FixedRows() + std::max(count, 1));
    if (count == 0) {
        grid.SetCellText(AddressColumn, grid.GridRow(1), "");
        grid.SetCellText(OverrideCol, grid.GridRow(1), "");
    }
    for (int i = 0; i < count; ++i) {
        grid.SetCellText(AddressColumn, grid.GridRow(i + 1), FidoAddrStr(coll.Rec(i)->Addr));
        grid.SetCellText(OverrideCol, grid.GridRow(i + 1), coll.Rec(i)->Ovr);
    }
    grid.RenumberRows();
}

bool GridToOvrColl(TAbsNodeOvrColl& coll, TGridRows& grid, HWND owner, bool dialup) {
    // Emptied before any check, so after a failure coll holds just the rows accepted up to then.
    coll.FreeAll();
    const int rows = grid.DataRowCount();
    TRowAddresses addresses;
    for (int n = 1; n <= rows; ++n) {
        const int row = grid.GridRow(n);
        const std::string addrText = TrimBlanks(grid.CellText(AddressColumn, row));
        if (addrText.empty()) {
            if (rows == 1) return true;
            return RefuseGridRow(grid, row, owner, FormatLng(LngOverrideEmptyAddress, n));
        }
        std::optional<TFidoAddress> addr = ParseFidoAddr(addrText);
        if (!addr) return RefuseGridRow(grid, row, owner, FormatLng(LngOverrideInvalidAddress, addrText, n));
        const std::string ovr = grid.CellText(OverrideCol, row);
        if (TrimBlanks(ovr).empty()) return RefuseGridRow(grid, row, owner, FormatLng(LngOverrideEmpty, n));
        std::string badWay;
        std::string errText;
        // The rejected part goes into the caption with the row number, the reason into the message
        // body.
        if (!CheckOverride(ovr, dialup, &badWay, &errText)) {
            grid.SelectRow(row);
            MsgBoxCaption(errText, MbOk | MbIconHand, owner, FormatLng(LngOverrideInvalid, n, badWay));
            return false;
        }
        auto rec = std::make_unique<TNodeOvr>();
        rec->Addr = *addr;
        rec->Ovr = ovr;
        coll.Add(std::move(rec));
        // One entry per row keeps the index in step with the row number that the duplicate check
        // reports.
        addresses.push_back({*addr});
    }
    return CheckDuplicateAddresses(addresses, grid, LngOverrideDuplicateAddress);
}

int CompareNodeOvr(const TNodeOvr& a, const TNodeOvr& b) {
    return SortKey(a.Addr).compare(SortKey(b.Addr));
}

void SortOverrideGrid(TAbsNodeOvrColl& coll, TGridRows& grid, bool dialup) {
    // On failure the grid is not rewritten, so the user's entries stay as typed.
    if (!GridToOvrColl(coll, grid, 0, dialup)) return;
    coll.Sort([](const TObject* a, const TObject* b) {
        return CompareNodeOvr(*static_cast<const TNodeOvr*>(a), *static_cast<const TNodeOvr*>(b));
    });
    OvrCollToGrid(coll, grid);
}
