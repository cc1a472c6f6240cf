#pragma once
// The import chooser: which other mailer's file an import reads.

#include <cstdint>
#include <string>

#include "dialogs/DlgBase.h"

class QRadioButton;

class TImportForm : public TCfgDialog {
public:
    // mode 1 passwords, 0 node overrides (the two password files are not offered).
    TImportForm(const std::string& caption, int32_t mode, QWidget* parent = nullptr);
    // 1 BinkD, 2 Bink/+, 3 T-Mail, 4 Xenia, 5 FrontDoor, 6 MainDoor.
    int32_t Chosen() const;

private:
    QRadioButton* sources_[6];
    uint32_t helpContext_;
};

// 1..6 as TImportForm::Chosen, 0 when cancelled.
int32_t ChooseImport(const std::string& caption, int32_t mode, QWidget* parent = nullptr);
