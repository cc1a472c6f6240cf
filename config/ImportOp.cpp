/*
 * Imports passwords or node overrides from another program's configuration into a collection and
 * its grid. DoImportOp asks for the format and the file through the hooks set by SetImportUi,
 * parses the file, merges the records and shows the result in the grid. Without a ChooseImport or
 * ChooseFile hook it ends as if the user had cancelled.
 */
#include "config/ImportOp.h"

#include <utility>

#include "config/AlienCfg.h"
#include "core/base/xBase.h"
#include "core/text/xText.h"

namespace {

constexpr int32_t TextImportTitle = 278;
constexpr int32_t TextAllFiles = 285;
constexpr int32_t TextItemsImported = 286;
constexpr int32_t TextImportPasswords = 321;
constexpr int32_t TextImportDialup = 322;
constexpr int32_t TextImportIp = 323;

TImportUi importUi;

int AskWithBox(const std::string& text, HWND owner) {
    return MsgBox(text, MbYesNoCancel | MbIconExclamation, owner);
}

} // namespace

void SetImportUi(TImportUi ui) {
    importUi = std::move(ui);
}

const TImportUi& ImportUi() {
    return importUi;
}

std::string ImportFileFilter(int32_t kind) {
    // BinkD, Bink/+, T-Mail, Xenia, FrontDoor, MainDoor.
    constexpr int32_t filterTexts[] = {279, 280, 282, 281, 283, 284};
    // kind counts from 1, so kind 3 takes the third text, 282.
    if (kind < 1 || kind > 6) GlobalFail("ImportFileFilter(%d)", kind);
    return LngStr(filterTexts[kind - 1]) + "|" + LngStr(TextAllFiles);
}

void DoImportOp(TColl& target, TGridRows& grid, bool passwords, bool dialup) {
    // passwords takes precedence, so dialup does not affect the caption of a password import.
    const std::string caption = LngStr(passwords ? TextImportPasswords
                                       : dialup  ? TextImportDialup
                                                 : TextImportIp);
    const int32_t kind = importUi.ChooseImport ? importUi.ChooseImport(caption, passwords ? 1 : 0) : 0;
    if (kind == 0) return;
    const std::string file = importUi.ChooseFile
                                 ? importUi.ChooseFile(LngStr(TextImportTitle), ImportFileFilter(kind))
                                 : std::string();
    if (file.empty()) return;

    TImportDefaultAddr def = InitialImportAddr();
    TImportRecs recs;
    std::string errText;
    if (!DoImportAlienCfg(file, recs, kind, def, &errText)) {
        ShowError(errText, grid.OwnerWindow());
        return;
    }
    TColl newItems;
    // Without a hook of its own the interface falls back to a message box; the reference keeps the
    // chosen function alive until the end.
    const TImportQuestion& ask = importUi.AskConflict ? importUi.AskConflict : TImportQuestion(AskWithBox);
    const bool merged = DoImport(recs, newItems, target, dialup, passwords, grid, ask);
    int64_t added = 0;
    if (merged) {
        added = newItems.Count();
        // Removed entries go before the new ones join, and the grid is filled while target still
        // holds them all.
        DropRemovedEntries(target, passwords);
        target.TakeAll(newItems);
        AddrListToGrid(target, grid, passwords);
    }
    // target is emptied even when the merge did not go through; the notice then reports 0 items.
    target.FreeAll();
    ShowTimedNotice(FormatLng(TextItemsImported, added));
}
