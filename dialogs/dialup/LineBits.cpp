/*
 * Lets the user pick a character format from three groups of radio buttons. The constructor turns
 * the values into button positions, the getters turn the checked positions back, and EditLineBits
 * copies them to the caller's variables only after OK.
 */
#include "dialogs/dialup/LineBits.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogs/dialup/DialupParts.h"
#include "resources/LngIds.h"

namespace {

constexpr uint32_t LineBitsHelpContext = 1770;

QGroupBox* RadioGroup(QWidget* parent, const char* name, int items) {
    auto* group = NewNamed<QGroupBox>(parent, name);
    auto* layout = new QVBoxLayout(group);
    for (int i = 0; i < items; ++i) layout->addWidget(new QRadioButton(group));
    layout->addStretch();
    return group;
}

// Buttons are found in the order RadioGroup created them, so the position is the index. An index
// outside the group, negative ones included, gives null, and Check then leaves the group as it is.
QRadioButton* Item(QGroupBox* group, int index) {
    return group->findChildren<QRadioButton*>().value(index);
}

void Check(QGroupBox* group, int index) {
    if (QRadioButton* radio = Item(group, index)) radio->setChecked(true);
}

int Checked(QGroupBox* group) {
    const QList<QRadioButton*> radios = group->findChildren<QRadioButton*>();
    for (int i = 0; i < radios.size(); ++i)
        if (radios[i]->isChecked()) return i;
    // With no button checked the first one counts, which for the data bits means 8.
    return 0;
}

} // namespace

TLineBitsEditor::TLineBitsEditor(uint8_t dataBits, uint8_t parity, uint8_t stopBits, QWidget* parent)
    : TCfgDialog("LineBitsEditor", LngFormLineBits, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* groups = new QHBoxLayout;
    dataBits_ = RadioGroup(this, "rgDataBits", 4);
    parity_ = RadioGroup(this, "rgParity", 5);
    stopBits_ = RadioGroup(this, "rgStopBits", 3);
    for (QGroupBox* group : {dataBits_, parity_, stopBits_}) groups->addWidget(group);
    layout->addLayout(groups);
    AddDialogButtons(this, layout, LineBitsHelpContext);
    Translate();
    // The data bits run downwards from 8: 8 checks button 0 and 5 checks button 3. DataBits()
    // reverses this with the same subtraction.
    Check(dataBits_, 8 - dataBits);
    Check(parity_, parity);
    Check(stopBits_, stopBits);
}

uint8_t TLineBitsEditor::DataBits() const {
    return uint8_t(8 - Checked(dataBits_));
}

uint8_t TLineBitsEditor::Parity() const {
    return uint8_t(Checked(parity_));
}

uint8_t TLineBitsEditor::StopBits() const {
    return uint8_t(Checked(stopBits_));
}

bool EditLineBits(uint8_t& dataBits, uint8_t& parity, uint8_t& stopBits, QWidget* parent) {
    TLineBitsEditor form(dataBits, parity, stopBits, parent);
    if (!RunModal(form)) return false;
    dataBits = form.DataBits();
    parity = form.Parity();
    stopBits = form.StopBits();
    return true;
}
