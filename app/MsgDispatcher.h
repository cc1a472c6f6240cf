#pragma once
// The dispatcher: the hidden window of the main thread that receives the numbered messages of the
// worker threads and turns each into an action there, with its 1000 ms timer.

#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

#include "app/QtWindowSink.h"
#include "core/base/xBase.h"
#include "core/threads/xThreads.h"

class TMsgDispatcher : public QObject {
public:
    TMsgDispatcher();
    ~TMsgDispatcher() override;

    void WndProc(TWinMsg& msg);
    // Sees every message after its handler ran (diagnostics and tests).
    void SetHandledObserver(std::function<void(TWinMsg&)> observer);

protected:
    bool event(QEvent* e) override;

private:
    void HandleTimer();
    void PeriodicThreadsLog();

    std::shared_ptr<TQtWindowSink> sink_;
    QTimer timer_;
    std::function<void(TWinMsg&)> handled_;
    TickTimer threadsLogTimer_;
};

void CreateMsgDispatcher();
void FreeMsgDispatcher();
TMsgDispatcher* MsgDispatcher();
