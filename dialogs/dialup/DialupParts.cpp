/*
 * Builds the pieces the dial-up dialogs have in common and moves data between them and string or
 * element lists. NumberedGrid and FixedRowsGrid differ in their options, and LoadGrid reads one of
 * these back to decide whether it may change the row count. ShowElementCombo and ElementComboId
 * are a pair: one fills a combo from a list, the other turns the chosen position back into an
 * element id by means of the same list and text.
 */
#include "dialogs/dialup/DialupParts.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>

#include "core/base/LngTools.h"
#include "core/base/Messages.h"
#include "core/base/Notices.h"
#include "core/text/xText.h"
#include "dialogs/DlgBase.h"
#include "dialogs/HelpContext.h"
#include "widgets/AdvGrid.h"

void AddDialogButtons(TCfgDialog* form, QBoxLayout* layout, uint32_t helpContext) {
    SetHelpContext(form, helpContext);
    auto* buttons = new QHBoxLayout;
    // The buttons get names but no text here, so the dialogs call Translate() after this.
    auto* ok = NewNamed<QPushButton>(form, "bOK");
    auto* cancel = NewNamed<QPushButton>(form, "bCancel");
    auto* help = NewNamed<QPushButton>(form, "bHelp");
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    layout->addLayout(buttons);
    QObject::connect(ok, &QPushButton::clicked, form, &QDialog::accept);
    // Enter in a grid's cell ends the cell; Ctrl+Enter is OK from anywhere, a cell included.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)})
        QObject::connect(new QShortcut(keys, form), &QShortcut::activated, form, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, form, &QDialog::reject);
    // helpContext is captured by value, because the click comes after this function has returned.
    QObject::connect(help, &QPushButton::clicked, form, [helpContext] {
        if (MainWinHandle) PostMsg(MainWinHandle, MsgBoxHelpMessage, 1, helpContext);
    });
}

namespace {

constexpr TxGridOptions EditingOptions = DefaultGridOptions | GridOptionBit(TxGridOption::goEditing) |
                                         GridOptionBit(TxGridOption::goColSizing) |
                                         GridOptionBit(TxGridOption::goTabs);

} // namespace

TAdvGrid* NumberedGrid(QWidget* parent, const char* name, int32_t titlesId, int dataColumns) {
    auto* grid = NewNamed<TAdvGrid>(parent, name);
    grid->SetOptions(EditingOptions | GridOptionBit(TxGridOption::goDigitalRows));
    grid->SetColCount(1 + dataColumns);
    // The fixed title row and one empty row to type in.
    grid->SetRowCount(2);
    grid->SetFixedCols(1);
    grid->SetFixedRows(1);
    grid->SetColWidth(0, 32);
    // The title row is the view's header: a grid without titles shows none.
    if (titlesId)
        LngGridColTitles(grid->CellSetter(), titlesId);
    else
        grid->horizontalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

TAdvGrid* FixedRowsGrid(QWidget* parent, const char* name, int32_t titlesId, int rows) {
    auto* grid = NewNamed<TAdvGrid>(parent, name);
    grid->SetOptions(EditingOptions | GridOptionBit(TxGridOption::goFixedNumCols));
    grid->SetColCount(2);
    // Row 0 is the fixed title row, so the data of title n (from 0) stands in row n + 1.
    grid->SetRowCount(rows + 1);
    grid->SetFixedCols(1);
    grid->SetFixedRows(1);
    LngGridRowTitles(
        [grid](int col, int row, const std::string& text) { grid->SetCellText(col, row + 1, text); },
        titlesId);
    grid->SetColWidth(0, 120);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->horizontalHeader()->hide();
    return grid;
}

void LoadGrid(TAdvGrid& grid, std::span<TStringColl* const> colls) {
    // A grid from FixedRowsGrid has this option and keeps its titled rows; other grids are fitted
    // to the lists.
    if (!grid.HasOption(TxGridOption::goFixedNumCols)) {
        // The longest list sets the height, and starting at 1 leaves a row when the lists are
        // empty. Lists of 3 and 5 strings under one title row give 6 rows.
        int64_t rows = 1;
        for (TStringColl* coll : colls) rows = std::max(rows, coll->Count());
        grid.SetRowCount(grid.FixedRows() + int(rows));
        // Blanks the data cells first, so that no text of an earlier load can remain below a
        // shorter list.
        for (int r = grid.FixedRows(); r < grid.RowCount(); ++r)
            for (int c = grid.FixedCols(); c < grid.ColCount(); ++c) grid.SetCellText(c, r, "");
    }
    grid.LoadFromColls(colls);
}

std::string RowTitle(const TAdvGrid& grid, int row) {
    return TrimBlanks(grid.GetCellText(0, row));
}

void AddLabelledRow(QFormLayout* form, QWidget* parent, const char* labelName, QWidget* field) {
    auto* label = NewNamed<QLabel>(parent, labelName);
    label->setBuddy(field);
    form->addRow(label, field);
}

void ShowElementCombo(QComboBox* combo, const TElementColl& coll, int32_t textId, int32_t selectedId) {
    TChoiceList choice;
    coll.FillCombo(choice, textId, selectedId);
    combo->clear();
    for (const std::string& item : choice.Items) combo->addItem(QString::fromStdString(item));
    combo->setCurrentIndex(int(choice.ItemIndex));
}

int32_t ElementComboId(const QComboBox* combo, const TElementColl& coll, int32_t textId) {
    TChoiceList choice;
    // The choices are built anew to map the position to an id, so coll and textId must be those
    // given to ShowElementCombo, and the list must not have changed in between. The selection
    // passed here has no effect, as the next line replaces it.
    coll.FillCombo(choice, textId, CurrentElementId);
    choice.ItemIndex = combo->currentIndex();
    return coll.ComboSelectedId(choice);
}
