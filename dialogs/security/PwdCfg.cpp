/*
 * Edits the node passwords in a grid and swaps the result into the configuration. The grid holds
 * the user's edits; GridToPwdColl reads them into work_ before a sort, an import or the check on
 * OK, and a grid that cannot be read stops that action. Changed compares the checksum of work_
 * with that of the loaded records, so FirstBadItem must have filled work_ before it. The
 * collection in the configuration is touched only under TCfgLock.
 */
#include "dialogs/security/PwdCfg.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/imports/ImportMerge.h"
#include "config/imports/ImportOp.h"
#include "config/records/CfgContainer.h"
#include "config/rules/PasswordGrid.h"
#include "config/store/CfgStore.h"
#include "core/base/MessageIds.h"
#include "core/base/Messages.h"
#include "core/text/xText.h"
#include "dialogs/dialup/DialupParts.h"
#include "resources/LngIds.h"
#include "widgets/AdvGrid.h"

namespace {

constexpr uint32_t PasswordsHelpContext = 1020;
constexpr int PasswordColumn = 2;

} // namespace

TPwdForm::TPwdForm(QWidget* parent)
    : TCfgDialog("PwdForm", LngFormNodePasswords, parent), work_(std::make_unique<TPasswordColl>()) {
    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    grid_ = NumberedGrid(this, "gPasswords", LngPasswordGridTitles, 2);
    // The cells of the password column show stars; only the cell editor shows the text.
    grid_->PasswordCol = PasswordColumn;
    grid_->SetColWidth(1, 200);
    body->addWidget(grid_, 1);
    auto* side = new QVBoxLayout;
    auto* sort = NewNamed<QPushButton>(this, "bSort");
    auto* import = NewNamed<QPushButton>(this, "bImport");
    for (QPushButton* button : {sort, import}) {
        // With auto-default on, a focused Sort or Import button would take Enter as its click.
        button->setAutoDefault(false);
        side->addWidget(button);
    }
    side->addStretch();
    body->addLayout(side);
    layout->addLayout(body);
    auto* auxRow = new QFormLayout;
    auxFile_ = NewNamed<QLineEdit>(this, "ilAuxFile");
    AddLabelledRow(auxRow, this, "llAuxFile", auxFile_);
    layout->addLayout(auxRow);
    AddDialogButtons(this, layout, PasswordsHelpContext);
    Translate();
    resize(520, 360);

    {
        // The records are not copied: the table is the copy, and OK rebuilds the records from it.
        TCfgLock lock;
        // A configuration without a password collection is shown as the still empty work_, so the
        // checksum and the grid need no case of their own.
        TPasswordColl* live = Cfg().Passwords ? Cfg().Passwords.get() : work_.get();
        auxFile_->setText(QString::fromStdString(TrimBlanks(live->AuxFile)));
        loadedCrc_ = live->CalcCrc(uint32_t(-1));
        AddrListToGrid(*live, *grid_, true);
    }

    connect(sort, &QPushButton::clicked, this, [this] { Sort(); });
    connect(import, &QPushButton::clicked, this, [this] { Import(); });
}

TPwdForm::~TPwdForm() = default;

void TPwdForm::Sort() {
    if (!GridToPwdColl(*work_, *grid_, 0)) return;
    SortPwdColl(*work_);
    AddrListToGrid(*work_, *grid_, true);
}

void TPwdForm::Import() {
    if (!GridToPwdColl(*work_, *grid_, 0)) return;
    DoImportOp(*work_, *grid_, true, false);
}

std::optional<TBadItem> TPwdForm::FirstBadItem() {
    if (!GridToPwdColl(*work_, *grid_, 0)) return TBadItem{grid_, {}};
    work_->AuxFile = TrimBlanks(auxFile_->text().toStdString());
    return std::nullopt;
}

bool TPwdForm::Changed() const {
    // Both checksums must start from the same value, or equal records would count as changed.
    return work_->CalcCrc(uint32_t(-1)) != loadedCrc_;
}

void TPwdForm::Commit() {
    {
        TCfgLock lock;
        // The swap leaves the old collection in work_, so it is freed with the form, after the
        // lock is released.
        std::swap(Cfg().Passwords, work_);
    }
    // A failed save has asked Retry or Cancel already; the passwords in memory hold all the same.
    (void)SaveConfig(0);
    PostMainMsg(WM_IMPORT_PASSWORDS);
}

bool ConfigureNodePasswords(QWidget* parent) {
    TPwdForm form(parent);
    return RunModal(form);
}
