#pragma once
// The node-override tables of the dial-up and TCP/IP dialogs: column 1 the address, column 2
// the override text.

#include "config/records/NodeRecs.h"
#include "config/rules/GridRows.h"

// One row per override (one empty row for none), renumbered.
void OvrCollToGrid(const TAbsNodeOvrColl& coll, TGridRows& grid);
// Empties coll and refills it from the rows; false at the first bad row (selected, its message
// shown) or at an address given twice. A table of one empty row is valid and empty.
bool GridToOvrColl(TAbsNodeOvrColl& coll, TGridRows& grid, HWND owner, bool dialup);
// The order of the grids' "Sort" button: zone, net as text, node, point.
int CompareNodeOvr(const TNodeOvr& a, const TNodeOvr& b);
// The grids' "Sort" button: the rows read back into coll (nothing more at a bad row, as
// GridToOvrColl says), sorted and shown again.
void SortOverrideGrid(TAbsNodeOvrColl& coll, TGridRows& grid, bool dialup);
