// Config -> Paths in the real program, answered by the ui driver: a new home directory ends this
// copy and starts the next one on it, and afterwards exactly one copy runs.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "config/store/CfgStore.h"
#include "config/store/CfgUi.h"
#include "core/threads/EventWaiter.h"
#include "platform/Instance.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

namespace fs = std::filesystem;

namespace {

class PathsRestart : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "run");
        ::chmod((dir / "run").c_str(), 0700);
        fs::create_directories(home);
        // The configuration stays where it is; only the home moves.
        TCfgDirs dirs;
        dirs.Home = home;
        dirs.Config = home;
        ASSERT_TRUE(InitConfigDirs(dirs));
        SetCfgUi({.AskMasterPassword = {}, .RunStartWizard = [] {}});
        ASSERT_TRUE(LoadConfig());
        ASSERT_TRUE(SaveConfig());
        DoneConfig();
        SetCfgUi({});
        std::ofstream(dir / "mailer.ini")
            << "[Paths]\r\nHomeDir=" << home << "\r\nConfig=" << home << "\r\nLogs=" << dir / "logs"
            << "\r\nFlags=" << dir / "flags"
            << "\r\n";
        std::ofstream(dir / "script.txt") << "MailerForm trigger mcPathnames\n"
                                             "PathNamesForm cell gPaths 0 0 "
                                          << newHome << "\nPathNamesForm click bOK\n";
        env = {{"KELVO_RUNTIME_DIR", dir / "run"},
               {"HOME", dir.Path().string()},
               {"XDG_DATA_HOME", dir / "data"},
               {"XDG_CONFIG_HOME", dir / "config"},
               {"KELVO_REGISTRY", dir / "registry.ini"},
               {"QT_QPA_PLATFORM", "offscreen"},
               {"LC_ALL", "C"},
               {"KELVO_UI_SCRIPT", dir / "script.txt"},
               {"ERR_FILE", dir / "stderr.txt"}};
        setenv("KELVO_RUNTIME_DIR", env["KELVO_RUNTIME_DIR"].c_str(), 1);
    }
    void TearDown() override {
        for (pid_t pid : Copies()) ::kill(pid, SIGKILL);
        unsetenv("KELVO_RUNTIME_DIR");
    }
    std::vector<pid_t> Copies() const { return ProcessesWithEnv("KELVO_RUNTIME_DIR=" + (dir / "run")); }
    static bool ProgramListens() { return plat::SignalActivation(ActivateEventName); }

    TempDir dir;
    const std::string home = dir / "home";
    const std::string newHome = dir / "new-home";
    std::map<std::string, std::string> env;
};

TEST_F(PathsRestart, ANewHomeLeavesOneCopyRunningOnIt) {
    auto old = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>>\"$ERR_FILE\"",
                                 KELVO_UI_DRIVER_PROBE, "-I:" + (dir / "mailer.ini")},
        env);
    // The old copy ends by itself once it has started the new one.
    ASSERT_TRUE(old->WaitExit(std::chrono::seconds(60)).has_value()) << TestFileText(dir / "stderr.txt");
    EXPECT_NE(TestFileText(dir / "mailer.ini").find("HomeDir=" + newHome), std::string::npos)
        << TestFileText(dir / "mailer.ini");
    EXPECT_TRUE(fs::is_directory(newHome));

    // The new copy comes up after its delay, on the ini file it was given, and stays alone.
    ASSERT_TRUE(WaitUntil([&] { return ProgramListens(); }, std::chrono::seconds(30)))
        << TestFileText(dir / "stderr.txt");
    const std::vector<pid_t> copies = Copies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NE(copies[0], old->Pid());
    // Started with the delay of a paths change and this run's ini file.
    std::string commandLine = TestFileText("/proc/" + std::to_string(copies[0]) + "/cmdline");
    std::replace(commandLine.begin(), commandLine.end(), '\0', ' ');
    EXPECT_NE(commandLine.find(" delay2000 "), std::string::npos) << commandLine;
    EXPECT_NE(commandLine.find("-I:" + (dir / "mailer.ini")), std::string::npos) << commandLine;
    // It runs the same script: the home it is given again is its own, so nothing restarts.
    EXPECT_FALSE(WaitUntil([&] { return Copies() != copies; }, std::chrono::seconds(5)));
    EXPECT_NE(TestFileText(dir / "mailer.ini").find("HomeDir=" + newHome), std::string::npos);

    ::kill(copies[0], SIGTERM);
    EXPECT_TRUE(WaitUntil([&] { return Copies().empty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(TestFileText(dir / "stderr.txt").find("ui driver"), std::string::npos)
        << TestFileText(dir / "stderr.txt");
}

} // namespace
