/*
 * Serves a request at once or puts it off with a one-shot timer; both paths end in Call, which
 * restarts the clock that the next request is measured against.
 */
#include "app/mainwindow/ThrottledCall.h"

#include <utility>

TThrottledCall::TThrottledCall(int intervalMs, std::function<void()> call)
    : intervalMs_(intervalMs), call_(std::move(call)) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Call(); });
}

void TThrottledCall::Request() {
    if (timer_.isActive()) return;
    const qint64 since = last_.isValid() ? last_.elapsed() : intervalMs_;
    if (since >= intervalMs_)
        Call();
    else
        timer_.start(static_cast<int>(intervalMs_ - since));
}

void TThrottledCall::Call() {
    last_.start();
    call_();
}
