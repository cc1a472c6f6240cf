#pragma once
// Merging import records into the password or override table being edited, asking about each
// conflict, and showing such a table in its grid.

#include <functional>
#include <string>

#include "config/imports/ImportRecs.h"
#include "config/rules/GridRows.h"
#include "core/coll/xColl.h"

// The conflict question's All button, beside IdYes, IdNo and IdCancel.
constexpr int IdAll = 8;

// Asks a Yes/No/Cancel/All question with the warning icon; the answer is the button.
using TImportQuestion = std::function<int(const std::string& text, HWND owner)>;

// Merges recs into newItems (TPasswordRec or TNodeOvr items), marking the target's entries
// whose claim a Yes answer took away: a password record loses the address, an override's address
// becomes all -1. False when the user cancelled.
bool DoImport(const TImportRecs& recs, TColl& newItems, TColl& target, bool dialup, bool passwords,
              TGridRows& grid, const TImportQuestion& ask);
// Removes the marked entries of target.
void DropRemovedEntries(TColl& target, bool passwords);

// Passwords: a row per record, address list and password. Overrides: sorted by address, the
// texts of one address joined by a blank in one row. One empty row for an empty collection.
void AddrListToGrid(TColl& coll, TGridRows& grid, bool passwords);

// The first column's texts as cron records; the first bad one is selected and shown with
// message 287.
bool ValidCronGrid(TGridRows& grid);
