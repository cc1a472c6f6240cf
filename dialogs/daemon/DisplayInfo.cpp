/*
 * Shows a list of lines as read-only text in a modal window with a single OK button. ShowInfoText
 * builds the form on the stack, runs it and returns once it is closed, ignoring the result.
 */
#include "dialogs/daemon/DisplayInfo.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "resources/LngIds.h"

TDisplayInfoForm::TDisplayInfoForm(const std::string& caption, const TStringColl& lines, QWidget* parent)
    : TCfgDialog("DisplayInfoForm", LngFormDisplayInfo, parent) {
    auto* layout = new QVBoxLayout(this);
    // Plain text: the lines may hold what a remote or a nodelist wrote.
    auto* memo = new QPlainTextEdit(this);
    memo->setObjectName("mInfo");
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Joined into one text: each entry starts on a new line and long ones wrap.
    memo->setPlainText(QString::fromStdString(lines.JoinChar('\n')));
    layout->addWidget(memo);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(this);
    ok->setObjectName("bOK");
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &TDisplayInfoForm::accept);
    Translate();
    // After Translate, so that the caller's caption stays.
    setWindowTitle(QString::fromStdString(caption));
    resize(520, 360);
}

void ShowInfoText(const std::string& caption, const TStringColl& lines) {
    TDisplayInfoForm form(caption, lines);
    RunModal(form);
}
