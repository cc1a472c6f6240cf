#include "app/MsgDispatcher.h"

#include "app/MlrForm.h"
#include "core/FatalRestart.h"
#include "core/MessageIds.h"
#include "core/ThreadsLog.h"

namespace {

std::unique_ptr<TMsgDispatcher> dispatcher;

} // namespace

TMsgDispatcher::TMsgDispatcher() {
    sink_ = std::make_shared<TQtWindowSink>(this, [this](TWinMsg& msg) { WndProc(msg); });
    MainWinHandle = RegisterWindow(sink_);
    connect(&timer_, &QTimer::timeout, this, [this] {
        TWinMsg tick{WM_TIMER, 1, 0, nullptr};
        WndProc(tick);
    });
    timer_.start(1000);
}

TMsgDispatcher::~TMsgDispatcher() {
    timer_.stop();
    HWND handle = MainWinHandle.exchange(0);
    UnregisterWindow(handle);
}

bool TMsgDispatcher::event(QEvent* e) {
    if (e->type() < QEvent::User) return QObject::event(e);
    ++MainThreadInvokes;
    sink_->Deliver(static_cast<TMsgEvent&>(*e));
    return true;
}

void TMsgDispatcher::WndProc(TWinMsg& msg) {
    try {
        switch (msg.Msg) {
        case WM_TIMECHANGE:
        case WM_TIMER:
            HandleTimer();
            break;
        case WM_ACTIVATE_INSTANCE:
            ActivateMainForm();
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        FatalRestart(e.what(), "MainVCL");
    }
}

void TMsgDispatcher::HandleTimer() {
    if (!MainFormExists()) return;
}

void CreateMsgDispatcher() { dispatcher = std::make_unique<TMsgDispatcher>(); }

void FreeMsgDispatcher() { dispatcher.reset(); }
