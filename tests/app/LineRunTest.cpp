/*
 * Runs the program as a child process and follows one line from start to shutdown through the
 * files it leaves. This process first writes the registry value, config.bin and the ini into a
 * temporary directory, and the child gets their places by environment and argument. After that
 * only the active flag, the logs and the exit code tell what happened.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "config/ini/RegSwitches.h"
#include "config/records/CfgContainer.h"
#include "config/store/CfgStore.h"
#include "config/store/CfgUi.h"
#include "core/io/Registry.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Holds.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"
#include "tests/support/ports/PtyPair.h"

namespace fs = std::filesystem;

namespace {

// config.bin of the defaults, with the one dial-up line opened at start on COM1.
void WriteConfigWithStartupLine(const std::string& home) {
    TCfgDirs dirs;
    dirs.Home = home;
    dirs.Config = home;
    ASSERT_TRUE(InitConfigDirs(dirs));
    SetCfgUi({.AskMasterPassword = {}, .RunStartWizard = [] {}});
    ASSERT_TRUE(LoadConfig());
    {
        TCfgLock lock;
        TCfgContainer& cfg = Cfg();
        auto* line = cfg.Lines->At<TLineRec>(0);
        line->FName = "Line 1";
        line->LogFName = "line1.log";
        cfg.Ports->At<TPortRec>(0)->PortIndex = 0;
        // Startup names lines by id, not by their place in the list, so the id is read from the
        // record itself.
        cfg.Startup->LineIds = {line->Id};
    }
    ASSERT_TRUE(SaveConfig());
    DoneConfig();
    SetCfgUi({});
}

} // namespace

// The real program with one line on a pseudo-terminal: the line starts with the program and
// runs to idle; a termination signal ends it in the shutdown order, the dispatcher takes the
// ended line, and the program closes cleanly.
TEST(LineRun, AConfiguredLineStartsWithTheProgramAndEndsInTheShutdownOrder) {
    TempDir dir;
    const std::string home = dir / "home";
    fs::create_directories(home);
    fs::create_directory(dir / "run");
    ::chmod((dir / "run").c_str(), 0700);
    // Opened before the child starts and declared before it, so the terminal is still there while
    // the child shuts down.
    TPty pty = OpenRawPty();
    {
        // The redirection lasts for this block; the child receives the same registry path in its
        // own environment below.
        ScopedEnv registry("KELVO_REGISTRY", dir / "registry.ini");
        THklmKey key = CreateHklmKey(std::string(RegSwitchesKey));
        ASSERT_TRUE(RegWriteStr(key, "COM1", pty.SlavePath));
        CloseHklmKey(key);
        WriteConfigWithStartupLine(home);
    }
    std::ofstream(dir / "mailer.ini") << "[Paths]\r\nHomeDir=" << home << "\r\nConfig=" << home
                                      << "\r\nLogs=" << home << "/Logs\r\nFlags=" << home << "/flags\r\n";
    std::map<std::string, std::string> env = {
        {"KELVO_RUNTIME_DIR", dir / "run"},       {"HOME", dir.Path().string()},
        {"XDG_DATA_HOME", dir / "data"},          {"XDG_CONFIG_HOME", dir / "config"},
        {"KELVO_REGISTRY", dir / "registry.ini"}, {"QT_QPA_PLATFORM", "offscreen"}};
    ChildProcess program({KELVO_EXE, "-I:" + (dir / "mailer.ini")}, env);
    const std::string log = home + "/Logs/line1.log";
    const std::string active = home + "/flags/active.Line 1";
    // Either outcome ends the wait, and the next check tells them apart: a program that died early
    // fails there at once, with its trap log.
    EXPECT_TRUE(
        WaitUntil([&] { return fs::exists(active) || !program.Running(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(program.Running()) << TestFileText(home + "/Logs/traps.log");
    EXPECT_TRUE(WaitUntil([&] { return Holds(TestFileText(log), "Begin v"); })) << TestFileText(log);
    // A signal sent before the handler is in place would kill the program, and the shutdown order
    // would never run.
    ASSERT_TRUE(WaitUntil([&] { return program.CatchesSignal(SIGTERM); }));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitExit(), 0) << TestFileText(home + "/Logs/traps.log");
    EXPECT_FALSE(fs::exists(active));
    // Read again after the exit, so that the text includes what the line wrote while it was
    // ending.
    std::string text = TestFileText(log);
    EXPECT_TRUE(Holds(text, "Using log file " + log)) << text;
    EXPECT_LT(text.find("Begin v"), text.find(" End\r\n")) << text;
    EXPECT_FALSE(fs::exists(home + "/Logs/traps.log")) << TestFileText(home + "/Logs/traps.log");
}
