/*
 * Asks for the attach status with two groups of radio buttons and turns the answer into a flavour
 * and a poll flag. GetAttachStatus() runs the form and returns the bare index, while
 * GetAttachStatusEx() builds on it and passes the index to AttachIndexToFlavour(). The button ids
 * are the indexes used throughout.
 */
#include "dialogs/files/AttachStatus.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/ftn/Flavours.h"
#include "core/text/GlobalFail.h"
#include "resources/LngIds.h"

namespace {

// Ids run from 0 to count - 1, so checkedId() is the index itself. One button has to be checked
// from the start, and checked must lie within that range, as button() gives null for an unknown
// id.
QButtonGroup* Radios(QGroupBox* box, int count, int checked) {
    auto* group = new QButtonGroup(box);
    auto* layout = new QVBoxLayout(box);
    for (int i = 0; i < count; ++i) {
        auto* radio = new QRadioButton(box);
        radio->setObjectName(box->objectName() + QString::number(i));
        group->addButton(radio, i);
        layout->addWidget(radio);
    }
    group->button(checked)->setChecked(true);
    return group;
}

} // namespace

TAttachStatusForm::TAttachStatusForm(bool askOnSent, QWidget* parent)
    : TCfgDialog("AttachStatusForm", LngFormAttachStatus, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* attach = new QGroupBox(this);
    attach->setObjectName("bAttach");
    attach_ = Radios(attach, 5, 4);
    layout->addWidget(attach);
    auto* onSent = new QGroupBox(this);
    onSent->setObjectName("bOnSent");
    // The group is built even when it will be hidden, so OnSent() then still gives 0.
    onSent_ = Radios(onSent, 3, 0);
    layout->addWidget(onSent);
    // Without the question the group goes and the form ends where it began.
    if (!askOnSent) onSent->hide();
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    ok->setObjectName("bOK");
    ok->setDefault(true);
    buttons->addButton(QString(), QDialogButtonBox::RejectRole)->setObjectName("bCancel");
    QPushButton* help = buttons->addButton(QString(), QDialogButtonBox::HelpRole);
    help->setObjectName("bHelp");
    help->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    Translate();
    adjustSize();
}

int TAttachStatusForm::AttachIndex() const {
    return attach_->checkedId();
}

int TAttachStatusForm::OnSent() const {
    return onSent_->checkedId();
}

// A null onSent leaves the question out. On Cancel *onSent keeps its old value.
int GetAttachStatus(int* onSent, QWidget* parent) {
    TAttachStatusForm form(onSent != nullptr, parent);
    if (!RunModal(form)) return -1;
    if (onSent) *onSent = form.OnSent();
    return form.AttachIndex();
}

// Index 3 and index 4 give the same flavour and differ in poll alone, which is cleared first so
// that an old true does not survive.
void AttachIndexToFlavour(int index, int32_t& flavour, bool& poll) {
    poll = false;
    switch (index) {
    case 0:
        flavour = FlavourHold;
        break;
    case 1:
        flavour = FlavourNormal;
        break;
    case 2:
        flavour = FlavourDirect;
        break;
    case 3:
        flavour = FlavourCrash;
        break;
    case 4:
        flavour = FlavourCrash;
        poll = true;
        break;
    default:
        GlobalFail("GetAttachStatusEx=%d", index);
    }
}

bool GetAttachStatusEx(int32_t& flavour, bool& poll, int* onSent, QWidget* parent) {
    const int index = GetAttachStatus(onSent, parent);
    // Cancel's -1 must stop here, since AttachIndexToFlavour() would take it for an internal
    // error. The caller's flavour and poll stay as they were.
    if (index < 0) return false;
    AttachIndexToFlavour(index, flavour, poll);
    return true;
}
