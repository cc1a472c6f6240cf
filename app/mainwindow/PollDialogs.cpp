#include "app/mainwindow/PollDialogs.h"

#include <QApplication>
#include <QInputDialog>

#include "core/base/Notices.h"

namespace {

TPollDialogHooks& Hooks() {
    static TPollDialogHooks hooks;
    return hooks;
}

} // namespace

void SetPollDialogHooks(TPollDialogHooks hooks) {
    Hooks() = std::move(hooks);
}

std::optional<std::vector<TFidoAddress>> AskAddressList(const std::string& caption) {
    if (Hooks().AskAddresses) return Hooks().AskAddresses(caption);
    bool ok = false;
    const QString text =
        QInputDialog::getText(QApplication::activeWindow(), QString::fromStdString(caption),
                              "Addresses (separated by blanks):", QLineEdit::Normal, QString(), &ok);
    if (!ok) return std::nullopt;
    std::vector<TFidoAddress> addresses;
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
        std::string error;
        std::optional<TFidoAddress> addr = ParseFidoAddrMsg(word.toStdString(), &error);
        if (!addr) {
            ShowError(error);
            return std::nullopt;
        }
        addresses.push_back(*addr);
    }
    return addresses;
}

void ShowPollInfo(const std::string& caption, const std::vector<std::string>& lines) {
    if (Hooks().ShowInfo) {
        Hooks().ShowInfo(caption, lines);
        return;
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    (void)MsgBoxCaption(text, MbOk | MbIconAsterisk, 0, caption);
}
