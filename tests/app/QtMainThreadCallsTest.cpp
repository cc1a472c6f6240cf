/*
 * Checks calls handed from a worker to the main thread, and timers that fire once. Both depend on
 * the main thread processing its events, so a test decides when they run by calling LoopUntil or
 * by holding back from it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>

#include <atomic>
#include <thread>

#include "app/QtMainThreadCalls.h"
#include "tests/support/WaitFor.h"

namespace {

class QtMainThreadCallsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The other suites of this program need widgets: the one application must be a QApplication.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "main-thread-calls-test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
    }
    bool LoopUntil(const std::function<bool()>& cond) {
        return WaitUntil([&] {
            QCoreApplication::processEvents();
            return cond();
        });
    }

    TQtMainThreadCalls calls;
};

} // namespace

TEST_F(QtMainThreadCallsTest, WorkerCallRunsOnTheMainThreadOrEndsOnStop) {
    THandle stop = CreateEvt(false);
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        calls.Synchronize(
            [&] { ranOnMain = QThread::currentThread() == QCoreApplication::instance()->thread(); }, stop);
        returned = true;
    });
    // The loop must run before the join: the worker returns only after its call has run on this
    // thread.
    EXPECT_TRUE(LoopUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnMain);

    // Nobody runs the loop: the stop event alone lets the worker go.
    std::atomic<int> lateRuns{0};
    std::thread stopped([&] { calls.Synchronize([&] { ++lateRuns; }, stop); });
    SetEvt(stop);
    stopped.join();
    // The stop ends the wait but not the queued call, so whatever that call refers to must live
    // until the loop has run it. Here that is lateRuns.
    EXPECT_TRUE(LoopUntil([&] { return lateRuns == 1; })) << "the dropped wait's call still runs once";
}

TEST_F(QtMainThreadCallsTest, OneShotFiresOnceAndMayFreeItself) {
    int fired = 0;
    std::unique_ptr<TOneShotTimer> timer;
    timer = calls.StartOneShot(1, [&] {
        ++fired;
        // Destroys the timer from inside its own callback, which the timer has to survive.
        timer.reset();
    });
    EXPECT_TRUE(LoopUntil([&] { return timer == nullptr; }));
    EXPECT_EQ(fired, 1);

    int cancelled = 0;
    auto never = calls.StartOneShot(1, [&] { ++cancelled; });
    // Moves the due time from 1 ms to a minute while the timer is pending.
    never->SetInterval(60000);
    EXPECT_EQ(never->Interval(), 60000u);
    never.reset();
    int other = 0;
    auto after = calls.StartOneShot(5, [&] { ++other; });
    // The 5 ms timer firing shows that the loop ran beyond the 1 ms first set for the cancelled
    // one.
    EXPECT_TRUE(LoopUntil([&] { return other == 1; }));
    EXPECT_EQ(cancelled, 0);
}
