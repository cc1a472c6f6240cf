#pragma once
// The dispatcher: the hidden window of the main thread that receives the numbered messages of the
// worker threads and turns each into an action there, with its 1000 ms timer.

#include <QObject>
#include <QTimer>

#include <memory>

#include "app/QtWindowSink.h"

class TMsgDispatcher : public QObject {
public:
    TMsgDispatcher();
    ~TMsgDispatcher() override;

    void WndProc(TWinMsg& msg);

protected:
    bool event(QEvent* e) override;

private:
    void HandleTimer();

    std::shared_ptr<TQtWindowSink> sink_;
    QTimer timer_;
};

void CreateMsgDispatcher();
void FreeMsgDispatcher();
