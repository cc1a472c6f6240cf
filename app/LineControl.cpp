/*
 * Joins the line threads to the windows and the dispatcher. Commands open a dial-up line or ask it
 * to end; when a line has ended, its WM_LINE_ENDED message comes back through HandleLineMessage,
 * which takes the line out of the list, drops its window data and posts the rebuilds. Shutdown
 * needs that same path, so StopLines keeps events running while it waits.
 */
#include "app/LineControl.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "app/ProgramTitle.h"
#include "app/mainwindow/LineUiData.h"
#include "app/mainwindow/MailerForms.h"
#include "config/records/CfgContainer.h"
#include "config/records/DialupRecs.h"
#include "config/store/CfgStore.h"
#include "core/base/MessageIds.h"
#include "core/base/xBase.h"
#include "engine/Mailer.h"

namespace {

void CloseLine(TMailerThread* line) {
    // The daemon's stop frees its TCP/IP lines itself; their queued end messages find nothing.
    // Taken out of the list first, so that no window shows the line any more.
    if (!FreeEndedLine(line)) return;
    DropLineUi(line);
    LeaveEndedLine(line);
    // The other windows keep their views; their tabs follow in one rebuild for a burst of ended
    // sessions, as a busy daemon's are.
    PostMainMsg(WM_REBUILD_TABS);
    PostMainMsg(WM_REBUILD_LINE_MENUS);
}

} // namespace

bool HandleLineMessage(TWinMsg& msg) {
    switch (msg.Msg) {
    case WM_LINE_ENDED:
        CloseLine(msg.Line);
        return true;
    case WM_PROGRAM_TITLE:
        // An object of another type shows nothing, yet the message still counts as handled.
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
    // The callback handles events until no line thread is left or waitMs has passed. A plain
    // blocking wait would hold up the end messages by which the lines are freed.
    StopMailerThreads([](int waitMs) {
        QDeadlineTimer deadline(waitMs);
        while (MailerThreadCount() > 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents,
                                            static_cast<int>(deadline.remainingTime()));
    });
}

void PostLinesChanged() {
    PostMainMsg(WM_REBUILD_TABS);
    PostMainMsg(WM_TAB_CHANGE);
    PostMainMsg(WM_REBUILD_LINE_MENUS);
}

int32_t DialupLineIdByName(const std::string& name) {
    TCfgLock lock;
    int32_t id = 0;
    Cfg().Lines->ForEach([&](const TObject* item) {
        const auto* line = static_cast<const TLineRec*>(item);
        // The first match is kept: once id is set, later lines of the same name are passed over.
        if (id == 0 && line->FName == name) id = line->Id;
    });
    return id;
}

TMailerThread* OpenDialupLine(int32_t lineId, HWND owner) {
    if (TMailerThread* running = RunningDialupLine(lineId)) {
        if (owner != NoOwnerWnd) ShowErrorLng(LngAlreadyActive, owner);
        return running;
    }
    int32_t portIndex = 0;
    {
        // The lock covers just this lookup and ends with the block, before the port is opened or
        // an error box is shown. The index serves the error text alone and stays 0 when the line
        // or its port record is missing.
        TCfgLock lock;
        const auto* line = static_cast<const TLineRec*>(Cfg().Lines->GetById(lineId));
        const auto* port =
            line ? static_cast<const TPortRec*>(Cfg().Ports->GetById(line->Refs.PortId)) : nullptr;
        if (port) portIndex = port->PortIndex;
    }
    std::string error;
    TMailerThread* line = OpenDialupLine(lineId, error);
    if (!line && owner != NoOwnerWnd) ShowErrorFmtLng(LngCantOpenPort, owner, ComPortName(portIndex));
    return line;
}

bool CloseDialupLine(int32_t lineId) {
    return PostDialupLineCommand(lineId, TLineCommand::FlagTerminate) > 0;
}
