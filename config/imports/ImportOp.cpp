/*
 * Runs the Import button from the choice of a mailer to the refreshed grid. DoImportOp takes the
 * installed dialogs from importUi, reads the chosen file into records, merges these into target
 * and redraws the grid. SetImportUi must have installed both choosers first, as without either of
 * them the import ends as if cancelled.
 */
#include "config/imports/ImportOp.h"

#include <utility>

#include "config/imports/AlienCfg.h"
#include "core/base/xBase.h"
#include "core/text/xText.h"
#include "resources/LngIds.h"

namespace {

TImportUi importUi;

int AskWithBox(const std::string& text, HWND owner) {
    // This box has no All button, so each conflict is asked about separately.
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
    constexpr int32_t filterTexts[] = {LngImportFilterBinkd,     LngImportFilterBinkPlus,
                                       LngImportFilterTmail,     LngImportFilterXenia,
                                       LngImportFilterFrontDoor, LngImportFilterMainDoor};
    if (kind < 1 || kind > 6) GlobalFail("ImportFileFilter(%d)", kind);
    return LngStr(filterTexts[kind - 1]) + "|" + LngStr(LngAllFilesFilter);
}

void DoImportOp(TColl& target, TGridRows& grid, bool passwords, bool dialup) {
    const std::string caption = LngStr(passwords ? LngImportPasswordsFrom
                                       : dialup  ? LngImportDialupFrom
                                                 : LngImportIpFrom);
    const int32_t kind = importUi.ChooseImport ? importUi.ChooseImport(caption, passwords ? 1 : 0) : 0;
    if (kind == 0) return;
    const std::string file = importUi.ChooseFile
                                 ? importUi.ChooseFile(LngStr(LngImportConfiguration), ImportFileFilter(kind))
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
    // The conditional yields a temporary in either case, and the const reference keeps it alive
    // until the function ends.
    const TImportQuestion& ask = importUi.AskConflict ? importUi.AskConflict : TImportQuestion(AskWithBox);
    const bool merged = DoImport(recs, newItems, target, dialup, passwords, grid, ask);
    int64_t added = 0;
    if (merged) {
        added = newItems.Count();
        // Marked entries must go before the grid is drawn, or they would show up as rows without a
        // real address.
        DropRemovedEntries(target, passwords);
        target.TakeAll(newItems);
        AddrListToGrid(target, grid, passwords);
    }
    // Done after Cancel too: the grid was not redrawn and still shows the old table, while target
    // may have lost claims.
    target.FreeAll();
    ShowTimedNotice(FormatLng(LngItemsImported, added));
}
