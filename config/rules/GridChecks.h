#pragma once
// Checks of the address grids: an address given in two rows, and the AKA grid of remote masks
// and local addresses.

#include <cstdint>
#include <string>
#include <vector>

#include "config/rules/GridRows.h"
#include "core/ftn/xFido.h"

// The address grids hold a row's address in their first column; sort keys set each part of an
// address in a field of this width.
constexpr int AddressColumn = 1;
constexpr int AddressSortFieldWidth = 5;

// Selects the row and shows the text: a row that cannot be taken. Always false.
bool RefuseGridRow(TGridRows& grid, int row, HWND owner, const std::string& text);

// The addresses of each data row, row 1 first.
using TRowAddresses = std::vector<std::vector<TFidoAddress>>;

// False at the first address that an earlier row holds too: that row is selected and messageId
// is shown with the address, the row and the earlier row (both counted from 1).
bool CheckDuplicateAddresses(const TRowAddresses& rows, TGridRows& grid, int32_t messageId);

// Column 1 remote address masks, column 2 local addresses, in every data row; an empty grid
// (one data row without masks) is valid. The first bad row is selected and its message shown.
bool ValidAkaGrid(TGridRows& grid);
