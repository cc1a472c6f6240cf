/*
 * Checks how messages for the main thread are merged, kept in order, waited for or dropped, and
 * who frees the objects they carry. Each fixture test gets a default configuration and a new
 * dispatcher, whose observer appends every message it reports to one list. Nothing posted is
 * expected there until the test calls processEvents. The last test starts a separate probe program
 * instead, because the path it checks ends the process.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include <thread>
#include <vector>

#include "app/MsgDispatcher.h"
#include "config/records/CfgContainer.h"
#include "core/base/MessageIds.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

namespace {

// Counts its own destruction in an int owned by the test, so that int must outlive every place the
// object may wait, the dispatcher's queue included.
struct TCountedPayload : TObject {
    explicit TCountedPayload(int& frees) : frees_(frees) {}
    ~TCountedPayload() override { ++frees_; }
    int& frees_;
};

class Dispatcher : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "dispatcher-test";
        static char* argv[] = {name, nullptr};
        // QApplication keeps references to argc and argv, hence the statics. It is created once
        // and left for the whole run, since other suites in the program may share it.
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
    }
    void SetUp() override {
        SetCfg(std::make_unique<TCfgContainer>());
        CreateMsgDispatcher();
        // The observer holds a pointer to this fixture, so TearDown has to free the dispatcher
        // while the fixture still exists.
        MsgDispatcher()->SetHandledObserver([this](TWinMsg& msg) { handled.push_back(msg.Msg); });
    }
    void TearDown() override {
        FreeMsgDispatcher();
        SetCfg(nullptr);
    }
    int Count(uint32_t msg) const {
        return static_cast<int>(std::count(handled.begin(), handled.end(), msg));
    }

    std::vector<uint32_t> handled;
};

} // namespace

TEST_F(Dispatcher, QueuedRefreshBurstIsHandledOnce) {
    // All twelve posts are made before the events run, so they wait together: ten become one, and
    // the two tab messages become one.
    for (int i = 0; i < 10; ++i) PostMainMsg(WM_UPDATE_VIEWS);
    PostMainMsg(WM_REBUILD_TABS);
    PostMainMsg(WM_REBUILD_TABS);
    QCoreApplication::processEvents();
    EXPECT_EQ(Count(WM_UPDATE_VIEWS), 1);
    EXPECT_EQ(Count(WM_REBUILD_TABS), 1);
}

TEST_F(Dispatcher, OtherMessagesKeepTheirOrderAndNumber) {
    std::thread worker([] {
        for (uint32_t msg : {WM_POLLS_LOG_LINE, WM_DAEMON_LOG_LINE, WM_POLLS_LOG_LINE}) PostMainMsg(msg);
    });
    // With the worker joined first, all three messages are queued before the main thread handles
    // the first. The repeated log line must survive, unlike the refresh messages above.
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(handled, (std::vector<uint32_t>{WM_POLLS_LOG_LINE, WM_DAEMON_LOG_LINE, WM_POLLS_LOG_LINE}));
}

TEST_F(Dispatcher, PayloadIsFreedOnceWhetherHandledOrDropped) {
    int frees = 0;
    PostMainMsgObj(WM_TERM_OUTPUT, std::make_unique<TCountedPayload>(frees));
    QCoreApplication::processEvents();
    EXPECT_EQ(frees, 1);
    // Still queued when the dispatcher goes: freed with it.
    PostMainMsgObj(WM_TERM_OUTPUT, std::make_unique<TCountedPayload>(frees));
    FreeMsgDispatcher();
    EXPECT_EQ(frees, 2);
    // No dispatcher: dropped and freed at once.
    PostMainMsgObj(WM_TERM_OUTPUT, std::make_unique<TCountedPayload>(frees));
    EXPECT_EQ(frees, 3);
    // TearDown frees the dispatcher again, so one is put back for it.
    CreateMsgDispatcher();
}

TEST_F(Dispatcher, SendFromAWorkerWaitsForTheHandler) {
    std::thread worker([] { SendMainMsg(WM_UPDATE_LAMPS); });
    // The main thread has to keep processing events here. Joining first would block both threads,
    // as the worker returns only after the handler has run on this one.
    bool handledIt = WaitUntil([&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return Count(WM_UPDATE_LAMPS) > 0;
    });
    if (!handledIt) {
        // The sender would wait for ever: it is left behind rather than joined.
        worker.detach();
        FAIL() << "the message sent from the worker was never handled";
    }
    worker.join();
    EXPECT_EQ(Count(WM_UPDATE_LAMPS), 1);
}

TEST_F(Dispatcher, WithoutAConfigurationMessagesAreDroppedAndTheirObjectsFreed) {
    // The configuration goes while the dispatcher stays, so this is a different case from posting
    // without a dispatcher.
    SetCfg(nullptr);
    int frees = 0;
    PostMainMsgObj(WM_TERM_OUTPUT, std::make_unique<TCountedPayload>(frees));
    PostMainMsg(WM_ACTIVATE_INSTANCE);
    QCoreApplication::processEvents();
    EXPECT_EQ(frees, 1);
    EXPECT_TRUE(handled.empty());
}

TEST(DispatcherFatal, AHandlerExceptionEndsInTheRestartTaggedMainVCL) {
    TempDir dir;
    ChildProcess probe({KELVO_DISPATCHER_FATAL_PROBE}, {{"PROBE_OUT", dir.Path().string()}});
    EXPECT_EQ(probe.WaitExit(), 1);
    std::string traps = TestFileText(dir / "traps.log");
    EXPECT_NE(traps.find(" [MainVCL] handler failed\r\n"), std::string::npos) << traps;
    // The file is polled rather than read once, so it may also appear after the probe has exited.
    EXPECT_TRUE(WaitUntil([&] { return TestFileText(dir / "args.txt") == "DELAY"; }));
}
