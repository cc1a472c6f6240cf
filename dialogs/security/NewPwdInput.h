#pragma once
// The input of a new password, typed twice. The password never leaves the dialog as text: OK
// gives the caller its 8-byte key, and the typed text is wiped as soon as the key is made.

#include <cstdint>
#include <string>

#include "config/store/CfgKey.h"
#include "dialogs/DlgBase.h"

class QLabel;
class QLineEdit;

class TNewPwdInputForm : public TCfgDialog {
public:
    static constexpr int MinPasswordLength = 6;

    TNewPwdInputForm(TCfgKey& key, const std::string& caption, bool hideLogo, uint32_t helpContext,
                     QWidget* parent = nullptr);

    void accept() override;

private:
    TCfgKey& key_;
    QLabel* logo_;
    QLineEdit* password_;
    QLineEdit* confirm_;
};

// True on OK, with key filled in.
bool InputNewPassword(TCfgKey& key, const std::string& caption, bool hideLogo, uint32_t helpContext,
                      QWidget* parent = nullptr);
