/*
 * Asks for the master password and slows down repeated wrong ones. LogIn derives a key from the
 * text, compares the key's check word with the expected one and either accepts the prompt or
 * records a failure in the gate. The gate's count and time outlive each form, so closing and
 * reopening the prompt does not reset them. RefuseMasterPassword feeds the same gate when a key is
 * turned down after the prompt has accepted it.
 */
#include "dialogs/SinglPwd.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>

#include "config/store/CfgCipher.h"
#include "core/base/xBase.h"
#include "core/crypto/xDES.h"
#include "core/text/xText.h"
#include "resources/LngIds.h"

namespace {

TLoginGate gate;

// Waits out what the gate still owes, then shows the refusal.
void AnswerRefusal(QWidget* owner) {
    TDlgServices& services = DlgServices();
    if (services.Now() < gate.NotBefore()) services.WaitUntil(gate.NotBefore(), owner);
    MsgBoxCaption(LngStr(LngLogonRefused), MbOk | MbIconExclamation, 0, LngStr(LngLogonMessage));
}

// The key of a password; the text is wiped once the key is made.
TCfgKey KeyOf(std::string& password) {
    TCfgKey key{};
    MasterKeyFromPassword(password, key);
    WipeMemory(password.data(), password.size());
    return key;
}

} // namespace

TDlgServices::Clock::time_point TLoginGate::Refused(TDlgServices::Clock::time_point now) {
    ++failures_;
    // The first four failures leave notBefore_ alone. A fifth at second 100 sets it to 110, and a
    // sixth at 112 moves it to 122; max keeps the time from moving back.
    if (failures_ > FailuresWithoutWait) notBefore_ = std::max(notBefore_, now + FailureWait);
    return notBefore_;
}

TLoginGate& MasterLoginGate() {
    return gate;
}

TSinglePasswordForm::TSinglePasswordForm(uint16_t checkWord, TCfgKey* key, QWidget* parent)
    : TCfgDialog("SinglePasswordForm", LngFormSinglePassword, parent), checkWord_(checkWord), key_(key) {
    auto* layout = new QVBoxLayout(this);
    auto* row = new QFormLayout;
    auto* label = new QLabel(this);
    label->setObjectName("llPassword");
    password_ = new QLineEdit(this);
    password_->setObjectName("ePassword");
    password_->setEchoMode(QLineEdit::Password);
    row->addRow(label, password_);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    auto* logIn = new QPushButton(this);
    logIn->setObjectName("bLogIn");
    logIn->setDefault(true);
    auto* exit = new QPushButton(this);
    exit->setObjectName("bExit");
    buttons->addStretch();
    buttons->addWidget(logIn);
    buttons->addWidget(exit);
    layout->addLayout(buttons);
    connect(logIn, &QPushButton::clicked, this, [this] { LogIn(); });
    connect(exit, &QPushButton::clicked, this, &TSinglePasswordForm::reject);
    Translate();
}

void TSinglePasswordForm::LogIn() {
    // While a refusal is being answered further attempts do nothing, so one cannot be counted
    // inside another.
    if (waiting_) return;
    std::string password = password_->text().toStdString();
    password_->clear();
    bool accepted = false;
    // An empty field derives no key but still counts as a failure.
    if (!password.empty()) {
        TCfgKey key = KeyOf(password);
        accepted = DesCheckWord(key.data(), CfgKeySize) == checkWord_;
        // key_ may be null, and then the password is only checked. The local key is wiped on both
        // outcomes.
        if (accepted && key_) *key_ = key;
        WipeMemory(key.data(), key.size());
    }
    if (accepted) {
        gate.Accepted();
        QDialog::accept();
        return;
    }
    gate.Refused(DlgServices().Now());
    // Held over the wait and the message box; reject and closeEvent test it too, so the prompt
    // stays open throughout.
    waiting_ = true;
    AnswerRefusal(this);
    waiting_ = false;
}

void TSinglePasswordForm::reject() {
    // Closing the prompt does not cut the wait short.
    if (!waiting_) QDialog::reject();
}

void TSinglePasswordForm::closeEvent(QCloseEvent* event) {
    if (waiting_) {
        event->ignore();
        return;
    }
    TCfgDialog::closeEvent(event);
}

bool AskMasterPassword(TCfgKey* key, uint16_t checkWord, QWidget* parent) {
    TSinglePasswordForm form(checkWord, key, parent);
    return RunModal(form);
}

void RefuseMasterPassword(QWidget* owner) {
    gate.Refused(DlgServices().Now());
    AnswerRefusal(owner);
}
