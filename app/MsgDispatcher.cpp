#include "app/MsgDispatcher.h"

#include <QCoreApplication>

#include <algorithm>
#include <iterator>

#include "app/FlagFiles.h"
#include "app/HelpTopics.h"
#include "app/LineControl.h"
#include "app/MlrForm.h"
#include "app/NodelistCompilerRun.h"
#include "app/mainwindow/MailerForms.h"
#include "config/ini/MemVorIni.h"
#include "config/records/CfgContainer.h"
#include "core/base/xBase.h"
#include "core/threads/xThreads.h"
#include "engine/Mailer.h"
#include "lines/IpMessages.h"
#include "lines/PortsColl.h"

namespace {

std::unique_ptr<TMsgDispatcher> dispatcher;

// Refresh requests: a burst of them is handled once.
constexpr uint32_t coalescedMessages[] = {WM_REBUILD_TABS,    WM_UPDATE_VIEWS,       WM_UPDATE_LAMPS,
                                          WM_TAB_CHANGE,      WM_REBUILD_LINE_MENUS, WM_OUTBOUND_CHANGED,
                                          WM_BADWAZOO_CHANGED};

bool IsCoalesced(uint32_t msg) {
    return std::find(std::begin(coalescedMessages), std::end(coalescedMessages), msg) !=
           std::end(coalescedMessages);
}

} // namespace

TMsgDispatcher::TMsgDispatcher() {
    sink_ = std::make_shared<TQtWindowSink>(this, [this](TWinMsg& msg) { WndProc(msg); });
    MainWinHandle = RegisterWindow(sink_);
    connect(&timer_, &QTimer::timeout, this, [this] {
        TWinMsg tick{WM_TIMER, 1, 0, nullptr};
        WndProc(tick);
    });
    timer_.start(1000);
    // Every message a control flag posts has its handler below.
    for (uint32_t msg :
         {WM_COMPILE_NODELIST, WM_IMPORT_PASSWORDS, WM_IMPORT_DIALUP_OVERRIDES, WM_IMPORT_IP_OVERRIDES})
        SetControlFlagWired(msg, true);
}

TMsgDispatcher::~TMsgDispatcher() {
    timer_.stop();
    HWND handle = MainWinHandle.exchange(0);
    UnregisterWindow(handle);
    // Whatever is still queued is freed with its objects.
    QCoreApplication::removePostedEvents(this);
}

bool TMsgDispatcher::event(QEvent* e) {
    if (e->type() < QEvent::User) return QObject::event(e);
    ++MainThreadInvokes;
    auto& msgEvent = static_cast<TMsgEvent&>(*e);
    if (IsCoalesced(msgEvent.Msg.Msg)) sink_->DropQueued(msgEvent.Msg.Msg);
    sink_->Deliver(msgEvent);
    return true;
}

void TMsgDispatcher::WndProc(TWinMsg& msg) {
    try {
        // Taken before anything else, so that a lamp change from now on posts anew.
        if (msg.Msg == WM_UPDATE_LAMPS) TakeLampsUpdate();
        // Help needs no configuration: the first-run wizard asks for it before there is one.
        if (msg.Msg == MsgBoxHelpMessage) {
            ShowHelp(msg.WParam, msg.LParam);
            if (handled_) handled_(msg);
            return;
        }
        // Nothing is handled before the configuration exists; the message and its object are
        // freed all the same. An object that finds no handler is freed with its message too.
        if (!CfgExists()) return;
        switch (msg.Msg) {
        case WM_TIMECHANGE:
        case WM_TIMER:
            HandleTimer();
            break;
        case WM_CLOSE:
            if (MainFormExists()) MainForm()->close();
            break;
        case WM_ACTIVATE_INSTANCE:
            ActivateMainForm();
            break;
        case WM_COMPILE_NODELIST:
            if (!ExitRequested) RunNodelistCompiler(true);
            break;
        case WM_IMPORT_PASSWORDS:
            if (!ExitRequested) ReimportListFile(TListFile::Passwords);
            break;
        case WM_IMPORT_DIALUP_OVERRIDES:
            if (!ExitRequested) ReimportListFile(TListFile::DialupNodes);
            break;
        case WM_IMPORT_IP_OVERRIDES:
            if (!ExitRequested) ReimportListFile(TListFile::IpNodes);
            break;
        case WM_SET_COLORS:
        case WM_SET_LANGUAGE:
        case WM_SET_TIMEOUT_KEY:
            // mailer.ini reload notices: only the main window has a use for them.
            IniChanged(msg.Msg, msg.WParam);
            break;
        // The outbound view's WM_OUTBOUND_CHANGED and the bad-wazoo list's WM_BADWAZOO_CHANGED
        // are wired with those views.
        default:
            // The windows' messages, the lines'; WM_IP_INCOMING, WM_IP_CONNECT_DONE and
            // WM_RESOLVE_DONE + n.
            if (!HandleWindowMessage(msg) && !HandleLineMessage(msg)) HandleIpMessage(msg);
            break;
        }
        if (handled_) handled_(msg);
    } catch (const std::exception& e) {
        FatalRestart(e.what(), "MainVCL");
    }
}

void TMsgDispatcher::HandleTimer() {
    if (!MainFormExists()) return;
    PostMainMsg(WM_UPDATE_VIEWS);
    if (LogThreadTimes) PeriodicThreadsLog();
    PeriodicFlagFiles(false);
}

void TMsgDispatcher::PeriodicThreadsLog() {
    if (TimerInstalled(threadsLogTimer_) && !TimerExpired(threadsLogTimer_)) return;
    SetTimerSecs(threadsLogTimer_, 5);
    UpdateThreadsLog();
}

void TMsgDispatcher::SetHandledObserver(std::function<void(TWinMsg&)> observer) {
    handled_ = std::move(observer);
}

void CreateMsgDispatcher() {
    dispatcher = std::make_unique<TMsgDispatcher>();
}

void FreeMsgDispatcher() {
    dispatcher.reset();
}

TMsgDispatcher* MsgDispatcher() {
    return dispatcher.get();
}
