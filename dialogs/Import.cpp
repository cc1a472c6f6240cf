/*
 * Asks which other mailer's file to import and returns the answer as a number. ChooseImport builds
 * the form, runs it modally and reads the checked radio button only if the run succeeded; a
 * cancelled dialog gives 0. The mode given at construction picks the help context and decides
 * which sources are greyed out, while the six buttons are present in both modes.
 */
#include "dialogs/Import.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/base/xBase.h"
#include "dialogs/HelpContext.h"
#include "resources/LngIds.h"

namespace {

constexpr uint32_t PasswordsHelpContext = 2140;
constexpr uint32_t OverridesHelpContext = 2210;
// The position here is the result minus one: rbXenia at index 3 is returned as 4. Reordering the
// names changes what callers receive.
constexpr const char* SourceNames[] = {"rbBinkD", "rbBinkPlus",  "rbTMail",
                                       "rbXenia", "rbFrontDoor", "rbMainDoor"};
constexpr int FrontDoorIndex = 4;

QPushButton* Button(QWidget* parent, const char* name) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    return button;
}

} // namespace

TImportForm::TImportForm(const std::string& caption, int32_t mode, QWidget* parent)
    : TCfgDialog("ImportForm", LngFormImport, parent),
      helpContext_(mode == 1 ? PasswordsHelpContext : OverridesHelpContext) {
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(this);
    group->setObjectName("gbSource");
    auto* radios = new QVBoxLayout(group);
    for (int i = 0; i < 6; ++i) {
        sources_[i] = new QRadioButton(group);
        sources_[i]->setObjectName(SourceNames[i]);
        radios->addWidget(sources_[i]);
        // The password files hold no nodes to override.
        if (mode != 1 && i >= FrontDoorIndex) sources_[i]->setEnabled(false);
    }
    // Index 0 is enabled in both modes, so a dialog confirmed untouched returns 1.
    sources_[0]->setChecked(true);
    layout->addWidget(group);
    auto* buttons = new QHBoxLayout;
    QPushButton* ok = Button(this, "bOK");
    QPushButton* cancel = Button(this, "bCancel");
    QPushButton* help = Button(this, "bHelp");
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] {
        if (MainWinHandle) PostMsg(MainWinHandle, MsgBoxHelpMessage, 1, helpContext_);
    });
    SetHelpContext(this, helpContext_);
    Translate();
    // After Translate, so that the caller's caption is the title that stays.
    setWindowTitle(QString::fromStdString(caption));
}

// The enabled test keeps a greyed-out source from being returned; if no button passes, the result
// is 0, the same value as for a cancel.
int32_t TImportForm::Chosen() const {
    for (int i = 0; i < 6; ++i)
        if (sources_[i]->isChecked() && sources_[i]->isEnabled()) return i + 1;
    return 0;
}

int32_t ChooseImport(const std::string& caption, int32_t mode, QWidget* parent) {
    TImportForm form(caption, mode, parent);
    return RunModal(form) ? form.Chosen() : 0;
}
