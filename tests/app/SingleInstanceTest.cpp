#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <memory>
#include <vector>

#include "core/base/MessageIds.h"
#include "core/base/Messages.h"
#include "core/threads/EventWaiter.h"
#include "platform/Instance.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

namespace {

class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override {
        env = {{"KELVO_RUNTIME_DIR", (dir.Path() / "run").string()},
               {"HOME", dir.Path().string()},
               {"XDG_DATA_HOME", (dir.Path() / "data").string()},
               {"XDG_CONFIG_HOME", (dir.Path() / "config").string()},
               {"KELVO_REGISTRY", (dir.Path() / "registry.ini").string()},
               {"QT_QPA_PLATFORM", "offscreen"}};
        setenv("KELVO_RUNTIME_DIR", env["KELVO_RUNTIME_DIR"].c_str(), 1);
        // The program writes its ini file at shutdown: keep it in the test's directory.
        std::ofstream(dir / "mailer.ini")
            << "[Paths]\r\nHomeDir=" << dir.Path().string() << "\r\nLogs=" << (dir / "logs")
            << "\r\nFlags=" << (dir / "flags") << "\r\n";
        iniSwitch = "-I:" + (dir / "mailer.ini");
    }
    void TearDown() override { unsetenv("KELVO_RUNTIME_DIR"); }

    // True once a program listens for activations. Probing the lock instead would make a
    // starting copy find it held for a moment.
    static bool ProgramListens() { return plat::SignalActivation(ActivateEventName); }

    TempDir dir;
    std::map<std::string, std::string> env;
    std::string iniSwitch;
};

} // namespace

TEST_F(SingleInstance, SecondStartActivatesTheFirstAndEnds) {
    // This test process is the first instance: it holds the lock and runs "Event Waiter".
    plat::InstanceLock lock;
    std::string why;
    ASSERT_EQ(plat::AcquireInstanceLock("KELVO_SEMAPHORE", lock, why), plat::InstanceLockResult::Acquired)
        << why;
    auto sink = std::make_shared<TRecordingSink>();
    MainWinHandle = RegisterWindow(sink);
    StartEventWaiter();

    ChildProcess second({KELVO_EXE, iniSwitch}, env);
    EXPECT_EQ(second.WaitExit(), 0);
    EXPECT_TRUE(WaitUntil([&] { return sink->Count(WM_ACTIVATE_INSTANCE) == 1; }));

    StopEventWaiter();
    UnregisterWindow(MainWinHandle.exchange(0));
    plat::ReleaseInstanceLock(lock);
}

TEST_F(SingleInstance, NewSwitchStartsASecondCopyAndSignalsCloseInOrder) {
    ChildProcess first({KELVO_EXE, iniSwitch}, env);
    ASSERT_TRUE(WaitUntil([&] { return ProgramListens(); }));
    ChildProcess second({KELVO_EXE, "-new", iniSwitch}, env);
    ASSERT_TRUE(WaitUntil([&] { return second.CatchesSignal(SIGTERM); }));
    EXPECT_FALSE(second.WaitExit(std::chrono::milliseconds(1000)).has_value());
    second.Signal(SIGTERM);
    first.Signal(SIGTERM);
    EXPECT_EQ(second.WaitExit(), 0);
    EXPECT_EQ(first.WaitExit(), 0);
}

TEST_F(SingleInstance, StartAfterTheFirstWasKilledSucceeds) {
    {
        ChildProcess first({KELVO_EXE, iniSwitch}, env);
        ASSERT_TRUE(WaitUntil([&] { return ProgramListens(); }));
        first.Signal(SIGKILL);
        first.WaitExit();
    }
    ChildProcess next({KELVO_EXE, iniSwitch}, env);
    EXPECT_TRUE(WaitUntil([&] { return ProgramListens(); }));
    EXPECT_TRUE(next.Running());
    ASSERT_TRUE(WaitUntil([&] { return next.CatchesSignal(SIGTERM); }));
    next.Signal(SIGTERM);
    EXPECT_EQ(next.WaitExit(), 0);
}

// A restart: the new copy, started with a delay word while the old one still runs, waits for the
// old one's lock instead of handing over to it and ending; once the old one has written mailer.ini
// and ended, exactly one copy runs, the new one, on the same ini file.
TEST_F(SingleInstance, ARestartedCopyWaitsForTheOldOneAndRunsAlone) {
    ChildProcess old({KELVO_EXE, iniSwitch}, env);
    ASSERT_TRUE(WaitUntil([&] { return ProgramListens(); }));
    ASSERT_TRUE(WaitUntil([&] { return old.CatchesSignal(SIGTERM); }));
    ChildProcess restarted({KELVO_EXE, "delay0", iniSwitch}, env);
    ASSERT_TRUE(WaitUntil([&] { return restarted.CatchesSignal(SIGTERM); }));
    EXPECT_FALSE(restarted.WaitExit(std::chrono::milliseconds(1000)).has_value());

    old.Signal(SIGTERM);
    EXPECT_EQ(old.WaitExit(), 0);
    // Written by the old copy's shutdown; the new one writes only at its own.
    EXPECT_NE(TestFileText(dir / "mailer.ini").find("TransmitHold="), std::string::npos);
    const std::string marker = "KELVO_RUNTIME_DIR=" + env["KELVO_RUNTIME_DIR"];
    EXPECT_TRUE(WaitUntil([&] { return ProgramListens(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(restarted.Running());
    EXPECT_EQ(ProcessesWithEnv(marker), std::vector<pid_t>{restarted.Pid()});

    restarted.Signal(SIGTERM);
    EXPECT_EQ(restarted.WaitExit(), 0);
    EXPECT_TRUE(ProcessesWithEnv(marker).empty());
}
