// A burst of requests is served at most once per interval: the first at once, the rest of the
// burst together when the interval is over, none lost.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <functional>

#include "app/mainwindow/ThrottledCall.h"
#include "tests/app/OffscreenApp.h"

namespace {

// Runs the event loop for the time, or until the condition holds when one is given.
bool Process(int ms, const std::function<bool()>& until = nullptr) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (until && until()) return true;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return until && until();
}

} // namespace

TEST(ThrottledCall, ABurstIsServedOnceAtOnceAndOnceWhenTheIntervalIsOver) {
    EnsureWindowTestApplication();
    int calls = 0;
    QElapsedTimer sinceFirst;
    qint64 secondAfterMs = 0;
    TThrottledCall call(200, [&] {
        if (++calls == 2) secondAfterMs = sinceFirst.elapsed();
    });
    sinceFirst.start();
    for (int i = 0; i < 50; ++i) call.Request();
    EXPECT_EQ(calls, 1) << "the first request is served at once";
    ASSERT_TRUE(Process(5000, [&] { return calls == 2; }));
    // Qt may fire a coarse timer up to 5% early.
    EXPECT_GE(secondAfterMs, 150) << "the rest of the burst waits for the interval";
    Process(400);
    EXPECT_EQ(calls, 2) << "the burst is served once more, not once per request";
    // After a quiet interval a request is served at once again.
    call.Request();
    EXPECT_EQ(calls, 3);
}
