/*
 * Turns the rows of a two-column table into password records and, as a separate step, puts such
 * records in address order. The conversion writes into the caller's collection as it goes, so a
 * refused row leaves the records of the rows before it in place. Addresses given twice are looked
 * for only once all rows have parsed, because that check needs the addresses of the whole table.
 */
#include "config/rules/PasswordGrid.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "config/rules/GridChecks.h"
#include "core/base/LngTools.h"
#include "core/ftn/xFido.h"
#include "core/text/xText.h"
#include "resources/LngIds.h"

namespace {

constexpr int PasswordCol = 2;

// Every part right-aligned in its field, so that the text order is the numeric one.
std::string SortKey(const TPasswordRec& rec) {
    // A record without addresses gets the empty key and so sorts to the front.
    if (rec.List->Count() == 0) return {};
    const TFidoAddress a = rec.List->Addr(0);
    std::string key;
    // Padded with blanks, node 5 sorts before node 10; as bare text "10" would come before "5".
    for (int32_t part : {a.Zone, a.Net, a.Node, a.Point})
        key += AddLeftSpaces(std::to_string(part), AddressSortFieldWidth);
    return key;
}

} // namespace

bool GridToPwdColl(TPasswordColl& coll, TGridRows& grid, HWND owner) {
    coll.FreeAll();
    const int rows = grid.DataRowCount();
    TRowAddresses addresses;
    for (int n = 1; n <= rows; ++n) {
        const int row = grid.GridRow(n);
        const std::string listText = TrimBlanks(grid.CellText(AddressColumn, row));
        if (listText.empty()) {
            // The password column is not read in this case.
            if (rows == 1) return true;
            return RefuseGridRow(grid, row, owner, FormatLng(LngEmptyAddressLine, n));
        }
        std::unique_ptr<TFidoAddrColl> list = AddrListFromStr(listText);
        if (!list) return RefuseGridRow(grid, row, owner, FormatLng(LngInvalidAddressListLine, listText, n));
        std::string password = TrimBlanks(grid.CellText(PasswordCol, row));
        if (password.empty()) return RefuseGridRow(grid, row, owner, FormatLng(LngEmptyPasswordLine, n));
        std::vector<TFidoAddress> rowAddresses;
        // The addresses are copied out per row for the duplicate check, because the list itself
        // moves into the record below.
        for (int64_t i = 0; i < list->Count(); ++i) rowAddresses.push_back(list->Addr(i));
        addresses.push_back(std::move(rowAddresses));
        auto rec = std::make_unique<TPasswordRec>();
        rec->List.reset(std::move(list));
        rec->Password = std::move(password);
        coll.Add(std::move(rec));
    }
    return CheckDuplicateAddresses(addresses, grid, LngDuplicatePasswordAddress);
}

void SortPwdColl(TPasswordColl& coll) {
    // The key of each record is made once, not at every comparison.
    std::vector<std::pair<std::string, TItemPtr>> keyed;
    for (TItemPtr& item : coll.DeleteAll()) {
        std::string key = SortKey(static_cast<const TPasswordRec&>(*item));
        keyed.emplace_back(std::move(key), std::move(item));
    }
    // A stable sort keeps records with the same first address in the order they had.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [key, item] : keyed) coll.Add(std::move(item));
}
