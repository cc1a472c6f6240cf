/*
 * Drives real folder watching while the test itself plays the main thread. A worker notices a
 * change and queues a call on TManualMainThread; RunCalls runs it, and the monitor then either
 * fires at once or starts a delay that ends when FireTimers is called. Tests therefore wait for a
 * call, a timer or a count to turn up before they go on. Some watch a flags and an outbound folder
 * together, others build single TKelvoFolderMonitor objects.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/base/FolderMonitor.h"
#include "core/base/MainFolderMonitors.h"
#include "core/base/NotifyThread.h"
#include "core/base/Win32Error.h"
#include "tests/support/ManualMainThread.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

namespace fs = std::filesystem;

namespace {

void WriteFile(const std::string& path) {
    std::ofstream(path) << "x";
}

// The worker's calls are run by the test as they come; a delay ends only when the test fires
// the timers, so no step depends on how fast the machine is.
class FolderMonitorTest : public ::testing::Test {
protected:
    // Runs the workers' calls until cond holds (bounded).
    template <typename Cond> bool PumpUntil(Cond cond) {
        // Calls are run before cond is looked at, because the awaited timers and counts come about
        // inside them. A false result means the time ran out.
        return WaitUntil([&] {
            main->RunCalls();
            return cond();
        });
    }

    // Monitors in a derived fixture or a test body are destroyed before this member and before
    // dir.
    std::shared_ptr<TManualMainThread> main = std::make_shared<TManualMainThread>();
    TempDir dir;
};

class MainMonitorsTest : public FolderMonitorTest {
protected:
    void SetUp() override {
        fs::create_directory(dir / "flags");
        // The folder out.002 exists before watching starts, so a test can remove it and make it
        // anew.
        fs::create_directories(dir / "outbound/out.002");
        monitors.Apply({dir / "flags", dir / "outbound", true},
                       [this](const std::string& e) { errors += e; });
        ASSERT_TRUE(monitors.fmFlags.Active());
        ASSERT_TRUE(monitors.fmOutBnd.Active());
    }
    void TearDown() override { EXPECT_EQ(errors, ""); }

    int flagChecks = 0;
    int outboundChanges = 0;
    std::string errors;
    // Declared last so that it is destroyed first: its callbacks write to the counters above.
    TMainFolderMonitors monitors{main, [this] { ++flagChecks; }, [this] { ++outboundChanges; }};
};

} // namespace

TEST_F(MainMonitorsTest, FlagFileGivesOneCheckAfterTheSettleTime) {
    WriteFile(dir / "flags/exit.now");
    ASSERT_TRUE(PumpUntil([&] { return main->RunningTimers() == 1; }));
    EXPECT_EQ(main->FirstInterval(), TMainFolderMonitors::FlagsSettleMs);
    EXPECT_EQ(flagChecks, 0);

    // The first change has been handed over, so the second comes as a call of its own.
    const int callsBefore = main->CallsRun();
    WriteFile(dir / "flags/nodelist.ok");
    ASSERT_TRUE(PumpUntil([&] { return main->CallsRun() > callsBefore; }));
    EXPECT_EQ(main->TimersStarted(), 1) << "absorbed by the running wait";
    main->FireTimers();
    EXPECT_EQ(flagChecks, 1);
    EXPECT_EQ(outboundChanges, 0);
}

TEST_F(MainMonitorsTest, FileInNewOutboundSubdirectoryGivesOneChangeAfterTheDelay) {
    // The folder is new, so the running watch has to extend to it. The ten files may be reported
    // in several calls, but all fall into one delay.
    fs::create_directory(dir / "outbound/out.003");
    for (int i = 0; i < 10; ++i) WriteFile(dir / ("outbound/out.003/0001000" + std::to_string(i) + ".flo"));
    ASSERT_TRUE(PumpUntil([&] { return main->RunningTimers() == 1; }));
    EXPECT_EQ(monitors.fmOutBnd.DelayTime(), TMainFolderMonitors::OutboundDelayMs);
    EXPECT_EQ(outboundChanges, 0);
    main->FireTimers();
    EXPECT_EQ(outboundChanges, 1);
    EXPECT_EQ(main->TimersStarted(), 1);
    EXPECT_EQ(flagChecks, 0);
}

TEST_F(MainMonitorsTest, RemovedAndRecreatedOutboundDirectoryIsWatchedAgain) {
    // Each step gives a single change, so no late one can stand in for the next step's.
    WriteFile(dir / "outbound/out.002/00010002.flo");
    ASSERT_TRUE(PumpUntil([&] { return main->RunningTimers() == 1; }));
    main->FireTimers();

    fs::remove_all(dir / "outbound/out.002");
    ASSERT_TRUE(PumpUntil([&] { return main->RunningTimers() == 1; }));
    main->FireTimers();
    EXPECT_EQ(outboundChanges, 2);

    // The new folder and its file may be reported apart, but the test runs no calls after the wait
    // below, so one change is counted.
    fs::create_directory(dir / "outbound/out.002");
    WriteFile(dir / "outbound/out.002/00010003.flo");
    ASSERT_TRUE(PumpUntil([&] { return main->RunningTimers() == 1; }));
    main->FireTimers();
    EXPECT_EQ(outboundChanges, 3);
}

TEST_F(MainMonitorsTest, ReappliedFoldersKeepFlagsAndFollowQuickScan) {
    // The folders stay the same and quick scan goes off: outbound watching ends, while the flags
    // folder has to report changes as before.
    monitors.Apply({dir / "flags", dir / "outbound", false}, nullptr);
    EXPECT_TRUE(monitors.fmFlags.Active());
    EXPECT_FALSE(monitors.fmOutBnd.Active()) << "quick scan off";
    WriteFile(dir / "flags/exit.now");
    ASSERT_TRUE(PumpUntil([&] { return main->RunningTimers() == 1; }));
}

TEST_F(FolderMonitorTest, ActiveFollowsTheFolder) {
    TKelvoFolderMonitor monitor(main);
    monitor.SetFolderName(dir.Path().string());
    EXPECT_FALSE(monitor.Active());
    monitor.SetActive(true);
    EXPECT_TRUE(monitor.Active());
    // A missing folder switches Active off lastingly: naming a valid folder later does not bring
    // it back, SetActive has to be called again.
    monitor.SetFolderName(dir / "missing");
    EXPECT_FALSE(monitor.Active()) << "a missing folder is no error";
    monitor.SetFolderName(dir.Path().string());
    EXPECT_FALSE(monitor.Active()) << "stays inactive until activated";

    TKelvoFolderMonitor loaded(main);
    // Between BeginLoading and Loaded activation is held back, so SetActive may come before the
    // folder name, as it does here.
    loaded.BeginLoading();
    loaded.SetActive(true);
    loaded.SetFolderName(dir.Path().string());
    EXPECT_FALSE(loaded.Active());
    loaded.Loaded();
    EXPECT_TRUE(loaded.Active());
}

TEST_F(FolderMonitorTest, ChangedFilterIsWatched) {
    TKelvoFolderMonitor monitor(main);
    int changes = 0;
    monitor.OnChange = [&](TKelvoFolderMonitor& sender) {
        EXPECT_EQ(&sender, &monitor);
        ++changes;
    };
    monitor.SetFolderName(dir.Path().string());
    monitor.SetActive(true);
    monitor.SetFilter({TFileChangeFilter::fnDirName});
    EXPECT_TRUE(monitor.Active());
    // The file comes first, so if it were watched it would be reported no later than the folder
    // and show in the count.
    WriteFile(dir / "a file");
    fs::create_directory(dir / "a dir");
    ASSERT_TRUE(PumpUntil([&] { return changes >= 1; }));
    monitor.SetActive(false);
    main->RunCalls();
    EXPECT_EQ(changes, 1) << "the file is no change of the filter";
}

TEST_F(FolderMonitorTest, DelayTimeFollowsAndCancelsTheRunningDelay) {
    TKelvoFolderMonitor monitor(main);
    int changes = 0;
    monitor.OnChange = [&](TKelvoFolderMonitor&) { ++changes; };
    monitor.SetDelayTime(1000);
    // File names only: a file's creation is then one event, none of it is left for later reads.
    monitor.SetFilter({TFileChangeFilter::fnFileName});
    monitor.SetFolderName(dir.Path().string());
    monitor.SetActive(true);
    WriteFile(dir / "one");
    ASSERT_TRUE(PumpUntil([&] { return main->RunningTimers() == 1; }));

    // The running delay takes the new time without counting as a new start, as TimersStarted
    // confirms at the end. Time 0 drops the delay together with the change it held.
    monitor.SetDelayTime(3000);
    EXPECT_EQ(main->FirstInterval(), 3000u);
    EXPECT_EQ(monitor.DelayTime(), 3000u);
    monitor.SetDelayTime(0);
    EXPECT_EQ(main->RunningTimers(), 0) << "the pending change is cancelled";
    EXPECT_EQ(changes, 0);

    WriteFile(dir / "two");
    ASSERT_TRUE(PumpUntil([&] { return changes == 1; })) << "without a delay a change fires at once";
    EXPECT_EQ(main->TimersStarted(), 1);
}

TEST_F(FolderMonitorTest, StoppingWhileACallWaitsForTheMainThread) {
    auto monitor = std::make_unique<TKelvoFolderMonitor>(main);
    int changes = 0;
    monitor->OnChange = [&](TKelvoFolderMonitor&) { ++changes; };
    monitor->SetFolderName(dir.Path().string());
    monitor->SetActive(true);
    WriteFile(dir / "file");
    // This waits without running calls, because the call has to stay queued until the monitor is
    // gone.
    ASSERT_TRUE(WaitUntil([&] { return main->QueuedCalls() == 1; }));
    monitor.reset();
    // The queued call itself still runs, so it must not reach through to the destroyed monitor.
    EXPECT_EQ(main->RunCalls(), 1);
    EXPECT_EQ(changes, 0) << "a stopped monitor's late call does nothing";
}

TEST(Win32Error, TextAndMissingFolder) {
    try {
        RaiseWin32Error(5);
        FAIL() << "no error raised";
    } catch (const EWin32Error& e) {
        EXPECT_EQ(e.ErrorCode(), 5u);
        EXPECT_EQ(std::string(e.what()).rfind("Win32 Error.  Code: 5.\n", 0), 0u) << e.what();
        // More text than the fixed line means that a message for the code follows it.
        EXPECT_GT(std::string(e.what()).size(), std::string("Win32 Error.  Code: 5.\n").size());
    }
    EXPECT_NO_THROW(RaiseWin32Error(0));

    TempDir dir;
    try {
        // The missing folder reaches the caller as an exception, with the Windows code 2 for a
        // file not found.
        auto thread = CreateNotifyThread(nullptr, dir / "missing", false, 1);
        FAIL() << "no error raised";
    } catch (const EWin32Error& e) {
        EXPECT_EQ(e.ErrorCode(), 2u);
    }
}
