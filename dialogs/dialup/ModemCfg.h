#pragma once
// A modem: its six commands, nine responses, the command strings for nodes with given flags and
// the fax receiver.

#include <array>
#include <string>

#include "config/records/DialupRecs.h"
#include "dialogs/DlgBase.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class TAdvGrid;

constexpr int ModemCommandCount = 6;
constexpr int ModemResponseCount = 9;

class TModemEditor : public TCfgDialog {
public:
    TModemEditor(TModemRec& modem, QWidget* parent = nullptr);

protected:
    std::optional<TBadItem> FirstBadItem() override;
    void Commit() override;

private:
    void ShowFaxReceiver();

    TModemRec& modem_;
    // What each command held when last checked: only a changed one is checked again.
    std::array<std::string, ModemCommandCount> checked_;
    QLineEdit* name_;
    TAdvGrid* commands_;
    TAdvGrid* responses_;
    TAdvGrid* flags_;
    QRadioButton* external_;
    QRadioButton* internal_;
    QGroupBox* faxCommandBox_;
    QLineEdit* faxCommand_;
    QGroupBox* internalBox_;
    QCheckBox* dte19200_;
};

bool EditModem(TModemRec& modem, QWidget* parent = nullptr);
