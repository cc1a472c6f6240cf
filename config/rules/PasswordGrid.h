#pragma once
// The node-passwords table: column 1 an address list, column 2 the session password.

#include "config/records/NodeRecs.h"
#include "config/rules/GridRows.h"

// Empties coll and refills it from the rows; false at the first bad row (selected, its message
// shown) or at an address given in two rows. A table of one empty row is valid and empty.
bool GridToPwdColl(TPasswordColl& coll, TGridRows& grid, HWND owner);
// Orders the records by their first address: zone, net, node and point as numbers.
void SortPwdColl(TPasswordColl& coll);
