/*
 * Lets a worker thread run a function on the thread of the Qt application object and wait for it,
 * and supplies one-shot timers on that event loop. Synchronize wraps the function in a TQueuedCall
 * that the queued event owns; the destruction of that object, not the end of the function, wakes
 * the worker.
 */
#include "app/QtMainThreadCalls.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace {

// Sets the waiting worker's event when the queued call is gone, run or dropped with the loop.
struct TQueuedCall {
    explicit TQueuedCall(std::function<void()> call)
        : Call(std::move(call)), Done(std::make_shared<THandle>(CreateEvt(false))) {}
    ~TQueuedCall() { SetEvt(*Done); }
    TQueuedCall(const TQueuedCall&) = delete;
    TQueuedCall& operator=(const TQueuedCall&) = delete;

    std::function<void()> Call;
    std::shared_ptr<THandle> Done;
};

class TQtOneShotTimer : public TOneShotTimer {
public:
    TQtOneShotTimer(uint32_t ms, std::function<void()> fire) : timer_(std::make_unique<QTimer>()) {
        timer_->setSingleShot(true);
        timer_->setInterval(static_cast<int>(ms));
        // The handler may destroy this object, so the lambda holds its own reference to the flag
        // and looks at it before touching firing_ again.
        QObject::connect(timer_.get(), &QTimer::timeout, [this, alive = alive_, fire = std::move(fire)] {
            firing_ = true;
            fire();
            if (*alive) firing_ = false;
        });
        timer_->start();
    }
    ~TQtOneShotTimer() override {
        *alive_ = false;
        timer_->stop();
        // A timer freed by its own handler is still delivering its signal.
        if (firing_) timer_.release()->deleteLater();
    }
    TQtOneShotTimer(const TQtOneShotTimer&) = delete;
    TQtOneShotTimer& operator=(const TQtOneShotTimer&) = delete;

    void SetInterval(uint32_t ms) override { timer_->start(static_cast<int>(ms)); }
    uint32_t Interval() const override { return static_cast<uint32_t>(timer_->interval()); }

private:
    std::unique_ptr<QTimer> timer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool firing_ = false;
};

} // namespace

void TQtMainThreadCalls::Synchronize(std::function<void()> call, const THandle& stopEvent) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // Waiting here on the main thread would block the very loop that has to run the call, so it
    // runs at once.
    if (QThread::currentThread() == app->thread()) {
        call();
        return;
    }
    auto queued = std::make_shared<TQueuedCall>(std::move(call));
    // Taken before the move below empties queued.
    std::shared_ptr<THandle> done = queued->Done;
    QMetaObject::invokeMethod(
        app, [queued = std::move(queued)] { queued->Call(); }, Qt::QueuedConnection);
    // A wake by the stop or closing event can leave the call still queued, so a return does not
    // prove that it ran.
    TWaitHandle waits[3] = {*done, stopEvent};
    int count = 2;
    if (ClosingEvent) waits[count++] = ClosingEvent;
    WaitEvtA(count, waits, INFINITE_WAIT, false);
}

std::unique_ptr<TOneShotTimer> TQtMainThreadCalls::StartOneShot(uint32_t ms, std::function<void()> fire) {
    return std::make_unique<TQtOneShotTimer>(ms, std::move(fire));
}
