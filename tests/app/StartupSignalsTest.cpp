// A termination signal ends the real program at every point of its start-up: during the start
// delay, while it waits for the instance lock of an old copy, and while a start-up error box is
// shown.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/text/xText.h"
#include "platform/Instance.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

namespace fs = std::filesystem;

namespace {

class StartupSignals : public ::testing::Test {
protected:
    StartupSignals() {
        fs::create_directory(dir / "run");
        ::chmod((dir / "run").c_str(), 0700);
        std::ofstream(dir / "mailer.ini")
            << "[Paths]\r\nHomeDir=" << dir.Path().string() << "\r\nLogs=" << (dir / "logs")
            << "\r\nFlags=" << (dir / "flags") << "\r\n";
        env = {{"KELVO_RUNTIME_DIR", dir / "run"},       {"HOME", dir.Path().string()},
               {"XDG_DATA_HOME", dir / "data"},          {"XDG_CONFIG_HOME", dir / "config"},
               {"KELVO_REGISTRY", dir / "registry.ini"}, {"QT_QPA_PLATFORM", "offscreen"},
               {"ERR_FILE", dir / "stderr.txt"}};
    }

    // The program with its standard error in stderr.txt.
    std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$ERR_FILE\"", KELVO_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        return std::make_unique<ChildProcess>(argv, env);
    }

    // Signals the program once it catches the signal; true when it ended soon after.
    static bool EndsOn(ChildProcess& program, int sig) {
        if (!WaitUntil([&] { return program.CatchesSignal(sig) || !program.Running(); })) return false;
        if (!program.Running()) return false;
        program.Signal(sig);
        return program.WaitExit(std::chrono::seconds(15)).has_value();
    }

    TempDir dir;
    std::map<std::string, std::string> env;
};

} // namespace

TEST_F(StartupSignals, EachSignalEndsTheStartDelay) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        auto program = Start({"delay600000", "-I:" + (dir / "mailer.ini")});
        EXPECT_TRUE(EndsOn(*program, sig));
        // Nothing ran yet: not even the ini file was read back.
        EXPECT_EQ(TestFileText(dir / "mailer.ini").find("[Interface]"), std::string::npos);
    }
}

TEST_F(StartupSignals, ASignalEndsTheWaitForTheInstanceLock) {
    setenv("KELVO_RUNTIME_DIR", env["KELVO_RUNTIME_DIR"].c_str(), 1);
    plat::InstanceLock lock;
    std::string why;
    ASSERT_EQ(plat::AcquireInstanceLock("KELVO_SEMAPHORE", lock, why), plat::InstanceLockResult::Acquired)
        << why;
    // A restarted copy (a "delay" word; "delay0" waits no time first) waits up to two minutes for
    // the old one to let go of the lock.
    auto program = Start({"delay0", "-I:" + (dir / "mailer.ini")});
    ASSERT_TRUE(WaitUntil([&] { return program->CatchesSignal(SIGTERM); }));
    EXPECT_TRUE(program->Running());
    EXPECT_TRUE(EndsOn(*program, SIGTERM));
    plat::ReleaseInstanceLock(lock);
    unsetenv("KELVO_RUNTIME_DIR");
}

// The box needs a display: a virtual one of the test's own.
TEST_F(StartupSignals, ASignalEndsAStartupErrorBox) {
    if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "no Xvfb";
    const std::string displayFile = dir / "display";
    int displayFd = ::open(displayFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(displayFd, 0);
    ChildProcess xvfb({"/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"},
                      {}, {.StdioFd = displayFd, .WorkDir = {}});
    ::close(displayFd);
    ASSERT_TRUE(WaitUntil([&] { return TestFileText(displayFile).find('\n') != std::string::npos; }));
    std::string display = ":" + TestFileText(displayFile);
    display.pop_back();

    // A run-time directory that others could use: the instance lock cannot be trusted, and the
    // program says so in a box before anything else runs.
    ::chmod((dir / "run").c_str(), 0777);
    env["QT_QPA_PLATFORM"] = "xcb";
    env["DISPLAY"] = display;
    auto program = Start({"-I:" + (dir / "mailer.ini")});
    ASSERT_TRUE(WaitUntil(
        [&] { return TestFileText(dir / "stderr.txt").find("run-time directory") != std::string::npos; },
        std::chrono::seconds(30)))
        << TestFileText(dir / "stderr.txt");
    EXPECT_TRUE(program->Running()) << "the box is up";
    EXPECT_TRUE(EndsOn(*program, SIGTERM));
    xvfb.Signal(SIGTERM);
    xvfb.WaitExit();
}
