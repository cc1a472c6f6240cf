#pragma once
// The master-password prompt. Wrong passwords are counted for the whole program, not per prompt:
// from the fifth on each is answered only after a 10-second wait, and a prompt opened again at
// once still owes that wait. The password is never logged or shown, and is wiped after use.

#include <chrono>
#include <cstdint>

#include "config/store/CfgKey.h"
#include "dialogs/DlgBase.h"
#include "dialogs/DlgServices.h"

class QLineEdit;

// Failures and the time before which no password is answered, shared by every prompt.
class TLoginGate {
public:
    static constexpr int FailuresWithoutWait = 4;
    static constexpr std::chrono::seconds FailureWait{10};

    // Counts a refused password; the answer may come from the time returned.
    TDlgServices::Clock::time_point Refused(TDlgServices::Clock::time_point now);
    void Accepted() { failures_ = 0; }
    TDlgServices::Clock::time_point NotBefore() const { return notBefore_; }
    int Failures() const { return failures_; }
    void Reset() { *this = TLoginGate(); }

private:
    int failures_ = 0;
    TDlgServices::Clock::time_point notBefore_{};
};

TLoginGate& MasterLoginGate();

class TSinglePasswordForm : public TCfgDialog {
public:
    TSinglePasswordForm(uint16_t checkWord, TCfgKey* key, QWidget* parent = nullptr);

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void LogIn();

    uint16_t checkWord_;
    TCfgKey* key_;
    bool waiting_ = false;
    QLineEdit* password_;
};

// True when the user entered a password whose key has checkWord (the key then stored in key when
// given), false when the user chose Exit.
bool AskMasterPassword(TCfgKey* key, uint16_t checkWord, QWidget* parent = nullptr);
// A password whose key passed the check word but did not open the file: refused as any wrong
// one, with its wait and its message.
void RefuseMasterPassword(QWidget* owner = nullptr);
