/*
 * Puts each outbound dialog, and the desktop's opener, behind a function that first asks the
 * matching hook. A set hook answers completely and no window appears; an empty one lets the call
 * go on to the real dialog. A cancelled address or status box becomes nullopt, so the caller never
 * sees a half-filled value.
 */
#include "app/mainwindow/OutboundDialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QStringList>
#include <QUrl>

#include "core/base/Environment.h"
#include "core/ftn/FidoAddrColl.h"
#include "dialogs/files/AttachStatus.h"
#include "dialogs/nodelist/AdrIBox.h"

namespace {

TOutboundDialogHooks& Hooks() {
    static TOutboundDialogHooks hooks;
    return hooks;
}

// "text|pattern|text|pattern" as Qt's "text (pattern);;text (pattern)"; the last is "All Files".
QString QtFilter(const std::string& filter) {
    // "Text|*.a;*.b|All|*" gives the pairs Text and All, and so "Text (*.a *.b);;All (*)". A last
    // piece without a pattern is dropped, and an empty filter gives an empty string.
    const QStringList pieces = QString::fromStdString(filter).split('|');
    QStringList entries;
    for (qsizetype i = 0; i + 1 < pieces.size(); i += 2) {
        QString patterns = pieces[i + 1];
        patterns.replace(';', ' ');
        entries << pieces[i] + " (" + patterns + ")";
    }
    return entries.join(";;");
}

} // namespace

void SetOutboundDialogHooks(TOutboundDialogHooks hooks) {
    Hooks() = std::move(hooks);
}

std::optional<TFidoAddress> AskSingleAddress(const std::string& caption, const TFidoAddress* initial) {
    if (Hooks().AskAddress) return Hooks().AskAddress(caption, initial);
    TFidoAddress addr;
    if (!InputSingleAddress(caption, addr, initial)) return std::nullopt;
    return addr;
}

std::vector<std::string> ChooseAttachFiles(const std::string& title) {
    if (Hooks().ChooseFiles) return Hooks().ChooseFiles(title);
    const QString filter = QtFilter(GetFileTypeFilter());
    // Qt opens the dialog on the filter named here, so the text must equal one whole entry of the
    // list.
    QString selected = filter.split(";;").last();
    const QStringList names = QFileDialog::getOpenFileNames(
        QApplication::activeWindow(), QString::fromStdString(title), QString(), filter, &selected);
    std::vector<std::string> files;
    for (const QString& name : names) files.push_back(name.toStdString());
    return files;
}

std::optional<TAttachChoice> AskAttachStatus(bool askOnSent) {
    if (Hooks().AttachStatus) return Hooks().AttachStatus(askOnSent);
    TAttachChoice choice;
    // The null pointer is how the dialog learns not to ask for the action after sending.
    if (!GetAttachStatusEx(choice.Flavour, choice.Poll, askOnSent ? &choice.OnSent : nullptr,
                           QApplication::activeWindow()))
        return std::nullopt;
    return choice;
}

bool OpenWithDesktop(const std::string& path) {
    if (Hooks().OpenUrl) return Hooks().OpenUrl(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}
