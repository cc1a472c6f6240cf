#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "config/ini/RegSwitches.h"
#include "core/io/Registry.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// The program on a home that it has never seen, with a registry and run-time directories of the
// test's own; its standard error goes to stderr.txt.
class FirstStart : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dir / "run");
        ::chmod((dir / "run").c_str(), 0700);
        env = {{"KELVO_RUNTIME_DIR", dir / "run"},       {"HOME", dir.Path().string()},
               {"XDG_DATA_HOME", dir / "data"},          {"XDG_CONFIG_HOME", dir / "config"},
               {"KELVO_REGISTRY", dir / "registry.ini"}, {"QT_QPA_PLATFORM", "offscreen"},
               {"ERR_FILE", dir / "stderr.txt"}};
        besideProgram = Listing(programDir);
    }
    void TearDown() override {
        // A copy that the program started of itself is no child of ours: found by its marker.
        for (pid_t pid : ProcessesWithEnv("KELVO_RUNTIME_DIR=" + (dir / "run"))) ::kill(pid, SIGKILL);
        EXPECT_EQ(Listing(programDir), besideProgram) << "the program wrote beside itself";
    }

    void SetRegistrySwitch(std::string_view name) const {
        ScopedEnv registry("KELVO_REGISTRY", dir / "registry.ini");
        THklmKey key = CreateHklmKey(std::string(RegSwitchesKey));
        ASSERT_TRUE(RegWriteInt(key, std::string(name), 1));
        CloseHklmKey(key);
    }
    std::unique_ptr<ChildProcess> Start() const {
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$ERR_FILE\"", KELVO_EXE,
                                     "-I:" + (dir / "mailer.ini")},
            env);
    }
    // Ends the program as a termination signal does; true when it closed in order.
    static bool Stop(ChildProcess& program) {
        if (!WaitUntil([&] { return program.CatchesSignal(SIGTERM); })) return false;
        program.Signal(SIGTERM);
        return program.WaitExit() == 0;
    }

    TempDir dir;
    std::map<std::string, std::string> env;
    const fs::path programDir = fs::path(KELVO_EXE).parent_path();
    std::set<std::string> besideProgram;
};

} // namespace

// With thread times logged, the statistics file is the first log written, before the Logs
// directory exists: it must make the directory instead of failing into the fatal-error restart.
TEST_F(FirstStart, ThreadTimesOnAFreshHomeMakeTheLogsDirectory) {
    SetRegistrySwitch(RegSwitch::LogThreadTimes);
    const std::string home = dir / "home";
    std::ofstream(dir / "mailer.ini")
        << "[Paths]\r\nHomeDir=" << home << "\r\nLogs=" << home << "/Logs\r\nFlags=" << home << "/flags\r\n";
    auto program = Start();
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(home + "/Logs/threads.txt") || !program->Running(); },
                          std::chrono::seconds(30)));
    EXPECT_TRUE(program->Running()) << TestFileText(home + "/Logs/traps.log");
    EXPECT_FALSE(fs::exists(home + "/Logs/traps.log")) << TestFileText(home + "/Logs/traps.log");
    EXPECT_TRUE(Stop(*program));
    EXPECT_NE(TestFileText(home + "/Logs/threads.txt").find(" Main Timer\r\n"), std::string::npos);
    EXPECT_TRUE(ProcessesWithEnv("KELVO_RUNTIME_DIR=" + (dir / "run")).empty()) << "a copy is still running";
}

// An empty HomeDir asks for the default home: the station's files go there, never beside the
// program, and the program says where they went.
TEST_F(FirstStart, AnEmptyHomeDirTakesTheDefaultHome) {
    const std::string home = dir / "data/kelvo";
    std::ofstream(dir / "mailer.ini")
        << "[Interface]\r\nLanguage=0\r\n[Paths]\r\nHomeDir=\r\nConfig=\r\nLogs=" << (dir / "logs")
        << "\r\nFlags=" << (dir / "flags") << "\r\n";
    auto program = Start();
    EXPECT_TRUE(Stop(*program));
    EXPECT_NE(TestFileText(dir / "stderr.txt")
                  .find("[Paths] HomeDir is empty: the home directory is " + home + "\n"),
              std::string::npos)
        << TestFileText(dir / "stderr.txt");
    EXPECT_TRUE(fs::exists(home + "/config.bin"));
    EXPECT_NE(TestFileText(dir / "mailer.ini").find("HomeDir=" + home), std::string::npos)
        << TestFileText(dir / "mailer.ini");
}
