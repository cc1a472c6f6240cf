#include "app/LineControl.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "app/MlrForm.h"
#include "app/mainwindow/LineUiData.h"
#include "app/mainwindow/MailerForms.h"
#include "core/base/MessageIds.h"
#include "core/base/xBase.h"
#include "engine/Mailer.h"

namespace {

void CloseLine(TMailerThread* line) {
    // The daemon's stop frees its TCP/IP lines itself; their queued end messages find nothing.
    // Taken out of the list first, so that no window shows the line any more.
    if (!FreeEndedLine(line)) return;
    DropLineUi(line);
    RebuildAllTabs();
    ReselectAllViews();
    PostMainMsg(WM_REBUILD_LINE_MENUS);
}

void ShowProgramTitle(const TProgramTitle& title) {
    QCoreApplication::setApplicationName(QString::fromStdString(title.Title));
    if (MainFormExists()) MainForm()->setWindowTitle(QString::fromStdString(title.Title));
}

} // namespace

bool HandleLineMessage(TWinMsg& msg) {
    switch (msg.Msg) {
    case WM_LINE_ENDED:
        CloseLine(msg.Line);
        return true;
    case WM_PROGRAM_TITLE:
        if (const auto* title = dynamic_cast<const TProgramTitle*>(msg.Obj.get())) ShowProgramTitle(*title);
        return true;
    default:
        return false;
    }
}

void StartLines() {
    InstallModemControl();
    InstallSessionParts();
    OpenStartupLines();
}

void ProcessLineMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void StopLines() {
    SetMainWindowGone(true);
    StopMailerThreads([](int waitMs) {
        QDeadlineTimer deadline(waitMs);
        while (MailerThreadCount() > 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents,
                                            static_cast<int>(deadline.remainingTime()));
    });
}
