/*
 * Turns a password typed twice into a key. InputNewPassword runs the form modally, and accept does
 * the work on OK: it empties both fields, compares the two texts, checks the length and derives
 * the key straight into the caller's TCfgKey through the reference key_. That key must therefore
 * outlive the form, and it stays untouched when the input is refused or cancelled.
 */
#include "dialogs/security/NewPwdInput.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "config/store/CfgCipher.h"
#include "core/base/LngTools.h"
#include "core/base/Notices.h"
#include "core/base/WipeMemory.h"
#include "dialogs/dialup/DialupParts.h"
#include "resources/LngIds.h"

namespace {

// Takes the field's text and empties the field, so that the field keeps no copy.
QString TakeText(QLineEdit* field) {
    QString text = field->text();
    field->clear();
    return text;
}

void Wipe(QString& text) {
    text.fill(QChar(0));
    text.clear();
}

// Counts a surrogate pair once, so the minimum length is in characters and not in UTF-16 units:
// four letters and one emoji are 6 units but 5 characters, which is too short.
int64_t Characters(const QString& text) {
    return std::count_if(text.begin(), text.end(), [](QChar c) { return !c.isLowSurrogate(); });
}

} // namespace

TNewPwdInputForm::TNewPwdInputForm(TCfgKey& key, const std::string& caption, bool hideLogo,
                                   uint32_t helpContext, QWidget* parent)
    : TCfgDialog("NewPwdInputForm", LngFormNewPassword, parent), key_(key) {
    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    logo_ = NewNamed<QLabel>(this, "iKelvoLogo");
    logo_->setPixmap(QApplication::windowIcon().pixmap(48, 48));
    logo_->setVisible(!hideLogo);
    body->addWidget(logo_, 0, Qt::AlignTop);
    auto* fields = new QFormLayout;
    password_ = NewNamed<QLineEdit>(this, "eNewPassword");
    confirm_ = NewNamed<QLineEdit>(this, "eConfirm");
    for (QLineEdit* field : {password_, confirm_}) field->setEchoMode(QLineEdit::Password);
    AddLabelledRow(fields, this, "llNewPassword", password_);
    AddLabelledRow(fields, this, "llConfirm", confirm_);
    body->addLayout(fields, 1);
    layout->addLayout(body);
    AddDialogButtons(this, layout, helpContext);
    Translate();
    // Set after Translate, so that the caller's caption is the title that stands.
    setWindowTitle(QString::fromStdString(caption));
}

void TNewPwdInputForm::accept() {
    QString password = TakeText(password_);
    QString confirmation = TakeText(confirm_);
    password_->setFocus();
    int32_t refusal = 0;
    // A mismatch is tested before the length, so "abc" against "abd" is reported as not confirmed.
    // After a refusal the dialog stays open with both fields empty.
    if (password != confirmation)
        refusal = LngNewPasswordNotConfirmed;
    else if (Characters(password) < MinPasswordLength)
        refusal = LngNewPasswordTooShort;
    Wipe(confirmation);
    if (refusal) {
        Wipe(password);
        ShowError(LngStr(refusal));
        return;
    }
    QByteArray characters = password.toUtf8();
    Wipe(password);
    MasterKeyFromPassword(std::string_view(characters.constData(), size_t(characters.size())), key_);
    WipeMemory(characters.data(), size_t(characters.size()));
    QDialog::accept();
}

bool InputNewPassword(TCfgKey& key, const std::string& caption, bool hideLogo, uint32_t helpContext,
                      QWidget* parent) {
    TNewPwdInputForm form(key, caption, hideLogo, helpContext, parent);
    return RunModal(form);
}
