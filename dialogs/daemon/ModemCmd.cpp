/*
 * Asks the operator for one modem command and hands it back ready to send. The check before
 * closing refuses an empty line, Commit then ends the text with '|' and stores it in the history,
 * and AskModemCommand reads the result from the form once RunModal has returned true.
 */
#include "dialogs/daemon/ModemCmd.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "dialogs/dialup/DialupParts.h"
#include "resources/LngIds.h"
#include "widgets/History.h"
#include "widgets/HistoryLine.h"

TModemCmdForm::TModemCmdForm(QWidget* parent) : TCfgDialog("ModemCmdForm", LngFormModemCmd, parent) {
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(NewNamed<QLabel>(this, "llCommand"));
    line_ = new THistoryLine(this);
    line_->setObjectName("hlCommand");
    line_->HistoryID = ModemCmdHistoryId;
    line_->setMinimumWidth(240);
    layout->addWidget(line_, 1);
    send_ = NewNamed<QPushButton>(this, "bSend");
    send_->setDefault(true);
    layout->addWidget(send_);
    auto* close = NewNamed<QPushButton>(this, "bClose");
    close->setAutoDefault(false);
    layout->addWidget(close);
    Translate();

    auto followText = [this] { send_->setEnabled(!line_->currentText().isEmpty()); };
    // Run once by hand, because the signals are connected only below and Send must match the
    // line's first content.
    followText();
    connect(line_, &QComboBox::editTextChanged, this, followText);
    connect(line_, &QComboBox::currentIndexChanged, this, followText);
    connect(send_, &QPushButton::clicked, this, &TModemCmdForm::accept);
    connect(close, &QPushButton::clicked, this, &TModemCmdForm::reject);
}

std::optional<TBadItem> TModemCmdForm::FirstBadItem() {
    // Enter with nothing typed sends nothing.
    if (line_->currentText().isEmpty()) return TBadItem{line_, {}};
    return std::nullopt;
}

void TModemCmdForm::Commit() {
    command_ = line_->currentText().toStdString();
    // FirstBadItem has refused an empty line, so back() has a character to read. "ATZ" becomes
    // "ATZ|", while "ATZ|" stays as it is.
    if (command_.back() != '|') command_ += '|';
    AddHistoryString(ModemCmdHistoryId, command_);
    // The line remembers what it holds when it goes: the command as it was sent.
    line_->setEditText(QString::fromStdString(command_));
}

std::optional<std::string> AskModemCommand(QWidget* owner, const QPoint& at) {
    TModemCmdForm form(owner);
    form.move(at);
    if (!RunModal(form)) return std::nullopt;
    return form.Command();
}
