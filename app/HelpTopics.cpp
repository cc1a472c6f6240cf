#include "app/HelpTopics.h"

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QUrl>
#include <QWidget>

#include <memory>

#include "app/HelpLanguage.h"
#include "core/base/LngTools.h"
#include "core/base/Messages.h"
#include "core/base/Notices.h"
#include "core/ui/qeHHInt.h"
#include "dialogs/HelpContext.h"
#include "resources/LngIds.h"

namespace {

// F1 in a window with a help context asks for its section; elsewhere F1 is left to the window
// (the main window's Help Topics).
class THelpKeys : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        const uint32_t context = widget ? HelpContextOf(widget) : 0;
        if (context == 0) return false;
        if (MainWinHandle) PostMsg(MainWinHandle, MsgBoxHelpMessage, HelpCommandContext, context);
        return true;
    }
};

std::unique_ptr<THelpKeys> helpKeys;
THelpPageOpener pageOpener;

// The desktop shows the page: the guide's file, at the section of a context.
int OpenHelpPage(const std::string& file, uint32_t command, uintptr_t data) {
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(file));
    if (command == HhHelpContext) {
        const std::string anchor = HelpAnchor(static_cast<uint32_t>(data));
        if (!anchor.empty()) url.setFragment(QString::fromStdString(anchor));
    }
    const bool opened = pageOpener ? pageOpener(url) : QDesktopServices::openUrl(url);
    return opened ? 1 : -1;
}

} // namespace

void ShowHelp(intptr_t command, intptr_t context) {
    // Before the window exists (the first-run wizard) no help language is chosen yet.
    if (HelpLcid == 0) SelectHelpLanguage();
    if (HelpLcid == 0 || HelpFile.empty()) {
        ShowInfo(LngStr(LngHelpNotInstalled));
        return;
    }
    const uint32_t hh = command == HelpCommandContext ? HhHelpContext : HhDisplayToc;
    if (CallHtmlHelp(0, HelpFile, hh, static_cast<uintptr_t>(context)) >= 0) return;
    const std::string file = HelpFile;
    // Pages that could not be loaded are offered no more.
    if (HtmlHelpFailed) SelectHelpLanguage();
    ShowError(FormatLng(LngHelpNotOpened, file));
}

void InstallHelp() {
    SetHtmlHelpHook([](intptr_t, const std::string& file, uint32_t command, uintptr_t data) {
        return OpenHelpPage(file, command, data);
    });
    helpKeys = std::make_unique<THelpKeys>();
    qApp->installEventFilter(helpKeys.get());
}

void RemoveHelp() {
    helpKeys.reset();
    ResetHtmlHelp();
}

void SetHelpPageOpener(THelpPageOpener opener) {
    pageOpener = std::move(opener);
}
