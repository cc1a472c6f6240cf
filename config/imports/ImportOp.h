#pragma once
// The Import button of the password and node-override pages: which mailer, which file, then the
// merge into the page's table. The chooser, the file dialog and the conflict question are the
// dialogs' own; the program installs them on the main thread.

#include <cstdint>
#include <functional>
#include <string>

#include "config/imports/ImportMerge.h"
#include "config/rules/GridRows.h"
#include "core/coll/xColl.h"

struct TImportUi {
    // The import chooser with its caption; mode 1 passwords, 0 node overrides (the two password
    // files not offered). 1 BinkD .. 6 MainDoor, 0 cancelled. Missing: cancelled.
    std::function<int32_t(const std::string& caption, int32_t mode)> ChooseImport;
    // An open-file dialog; empty when none was chosen. Missing: none chosen.
    std::function<std::string(const std::string& title, const std::string& filter)> ChooseFile;
    // Missing: a Yes/No/Cancel warning box.
    TImportQuestion AskConflict;
};

void SetImportUi(TImportUi ui);
const TImportUi& ImportUi();

// The file filter of a source kind 1-6, "All files" after it.
std::string ImportFileFilter(int32_t kind);

// Runs the whole interactive import into target (a TPasswordColl or the page's override list)
// and its grid. Once a file was read, target's items are freed: the grid holds the table and the
// page rebuilds target from it.
void DoImportOp(TColl& target, TGridRows& grid, bool passwords, bool dialup);
