/*
 * Edits a dialling-restriction scheme held as two lists of lines, each in a one-column grid on its
 * own tab. GridsToData is the common path out of the grids: checking and explaining send it to a
 * temporary TRestrictionData, and Commit sends it to the scheme itself. The scheme therefore keeps
 * its old lines while the user tries out or explains unfinished ones.
 */
#include "dialogs/dialup/RestrictCfg.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "config/rules/Restrict.h"
#include "config/rules/RestrictExplain.h"
#include "core/base/LngTools.h"
#include "core/text/xText.h"
#include "dialogs/daemon/DisplayInfo.h"
#include "dialogs/dialup/DialupParts.h"
#include "resources/LngIds.h"
#include "widgets/AdvGrid.h"

namespace {

constexpr uint32_t RestrictHelpContext = 1100;

// The first row of the grid whose line does not pass, 0 when all do.
int FirstBadRow(TAdvGrid& grid) {
    // The search starts below the fixed rows, so a found row is never 0 as long as the grid has a
    // heading row; that frees 0 to mean "none". Blanks are trimmed, and no error list is passed
    // because only the position is wanted.
    for (int r = grid.FixedRows(); r < grid.RowCount(); ++r)
        if (!ValidRestrictEntry(TrimBlanks(grid.GetCellText(1, r)), nullptr, TRestrictionScope::Dialup))
            return r;
    return 0;
}

} // namespace

TRestrictCfgForm::TRestrictCfgForm(TRestrictionRec& scheme, QWidget* parent)
    : TCfgDialog("RestrictCfgForm", LngFormRestrictScheme, parent), scheme_(scheme) {
    auto* layout = new QVBoxLayout(this);
    auto* nameRow = new QFormLayout;
    name_ = NewNamed<QLineEdit>(this, "ilName");
    AddLabelledRow(nameRow, this, "llName", name_);
    layout->addLayout(nameRow);
    auto* pages = NewNamed<QTabWidget>(this, "pcRestrict");
    required_ = NumberedGrid(pages, "gdRequired", 0, 1);
    forbidden_ = NumberedGrid(pages, "gdForbidden", 0, 1);
    pages->addTab(required_, QString());
    pages->addTab(forbidden_, QString());
    layout->addWidget(pages);
    auto* explain = NewNamed<QPushButton>(this, "bExplain");
    layout->addWidget(explain, 0, Qt::AlignLeft);
    AddDialogButtons(this, layout, RestrictHelpContext);
    Translate();
    setWindowTitle(windowTitle() + " - " + QString::fromStdString(scheme.FName));
    resize(480, 340);

    name_->setText(QString::fromStdString(scheme.FName));
    // The grid calls take one collection per text column, hence an array of one element.
    TStringColl* required[] = {scheme.Data->Required.get()};
    LoadGrid(*required_, required);
    TStringColl* forbidden[] = {scheme.Data->Forbidden.get()};
    LoadGrid(*forbidden_, forbidden);
    connect(explain, &QPushButton::clicked, this, [this] { Explain(); });
}

// Overwrites both collections of the argument before validating them, so on failure they hold the
// rejected lines. The validation covers both lists together and names no row; the rows are then
// checked singly to find the one to show, the required grid first.
bool TRestrictCfgForm::GridsToData(TRestrictionData& lines) {
    TStringColl* required[] = {lines.Required.get()};
    required_->StoreToColls(required);
    TStringColl* forbidden[] = {lines.Forbidden.get()};
    forbidden_->StoreToColls(forbidden);
    if (lines.Validate(0)) return true;
    for (TAdvGrid* grid : {required_, forbidden_}) {
        if (int row = FirstBadRow(*grid)) {
            grid->SetRow(row);
            grid->SetCol(1);
            BringForward(grid);
            break;
        }
    }
    return false;
}

std::optional<TBadItem> TRestrictCfgForm::FirstBadItem() {
    TRestrictionData lines;
    // The empty item names no widget or message, because GridsToData has already shown the message
    // and moved to the row.
    if (!GridsToData(lines)) return TBadItem{};
    return std::nullopt;
}

void TRestrictCfgForm::Commit() {
    GridsToData(*scheme_.Data);
    scheme_.FName = TrimBlanks(name_->text().toStdString());
}

// Works on the lines now in the grids, saved or not, and stops without a text when they are
// invalid.
void TRestrictCfgForm::Explain() {
    TRestrictionData lines;
    if (!GridsToData(lines)) return;
    TStringColl text;
    ExplainRestriction(text, lines);
    ShowInfoText(FormatLng(LngRestrictSchemeCaption, scheme_.FName), text);
}

bool EditRestrictionScheme(TRestrictionRec& scheme, QWidget* parent) {
    TRestrictCfgForm form(scheme, parent);
    return RunModal(form);
}
