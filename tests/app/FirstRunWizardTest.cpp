/*
 * Takes a station from an empty home to a running program, using real child processes. A script
 * first drives the wizard in a probe program until config.bin appears; then the normal program
 * starts on the same home and must close in order. Last, the test process loads the written
 * configuration itself and compares it with the scripted answers. Both children share the
 * fixture's environment and directory, so the second depends on what the first left there.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "config/Recs.h"
#include "config/store/CfgStore.h"
#include "config/store/CfgUi.h"
#include "config/wizard/StartWizData.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

namespace fs = std::filesystem;

namespace {

// Permission bits without the file type; a path that cannot be read gives 0, which matches neither
// mode expected below.
unsigned ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// The program on an empty home: a mailer.ini that asks for the default home, which does not
// exist yet, with a registry and run-time directories of the test's own.
class FirstRunWizard : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dir / "run");
        ::chmod((dir / "run").c_str(), 0700);
        std::ofstream(dir / "mailer.ini")
            << "[Paths]\r\nHomeDir=\r\nConfig=\r\nLogs=" << home << "/Logs\r\nFlags=" << home << "/flags\r\n";
        env = {{"KELVO_RUNTIME_DIR", dir / "run"},
               {"HOME", dir.Path().string()},
               {"XDG_DATA_HOME", dir / "data"},
               {"XDG_CONFIG_HOME", dir / "config"},
               {"KELVO_REGISTRY", dir / "registry.ini"},
               {"QT_QPA_PLATFORM", "offscreen"},
               {"LC_ALL", "C"},
               {"KELVO_UI_SCRIPT", dir / "script.txt"},
               {"ERR_FILE", dir / "stderr.txt"}};
    }
    void TearDown() override {
        // Processes are found by an environment value that children inherit, so copies started by
        // the program end too. The run directory is this test's own, which keeps other processes
        // out.
        for (pid_t pid : ProcessesWithEnv("KELVO_RUNTIME_DIR=" + (dir / "run"))) ::kill(pid, SIGKILL);
        DoneConfig();
        StartWizAnswers.reset();
    }
    std::unique_ptr<ChildProcess> Start(const char* program) const {
        // exec replaces the shell, so signals sent to the child reach the program itself. $0 is
        // the program and "$@" the ini switch. Standard error is appended, so the second start
        // keeps the messages of the first.
        return std::make_unique<ChildProcess>(std::vector<std::string>{"/bin/sh", "-c",
                                                                       "exec \"$0\" \"$@\" 2>>\"$ERR_FILE\"",
                                                                       program, "-I:" + (dir / "mailer.ini")},
                                              env);
    }
    static bool Stop(ChildProcess& program) {
        // Before its handler is in place, SIGTERM would kill the program outright and the exit
        // status could not show an orderly end.
        if (!WaitUntil([&] { return program.CatchesSignal(SIGTERM); })) return false;
        program.Signal(SIGTERM);
        return program.WaitExit() == 0;
    }

    // Declared before home, whose initializer uses it. The path of home follows from
    // XDG_DATA_HOME, which is set to the data directory here.
    TempDir dir;
    const std::string home = dir / "data/kelvo";
    std::map<std::string, std::string> env;
};

} // namespace

TEST_F(FirstRunWizard, TheWizardLeadsToARunningStation) {
    // The temporary stream closes at the end of the statement, so the whole script is on disk
    // before the program starts.
    std::ofstream(dir / "script.txt") << "StartWizzardForm text eStationName Test Point\n"
                                         "StartWizzardForm text eAddress 2:5020/9999\n"
                                         "StartWizzardForm text eSysop Test Sysop\n"
                                         "StartWizzardForm check cbDialup 0\n"
                                         "StartWizzardForm click bNext\n";
    const std::string config = home + "/config.bin";
    auto driven = Start(KELVO_UI_DRIVER_PROBE);
    // The wait also ends when the program dies, so a crash is reported with its error text at once
    // instead of after 30 seconds.
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(config) || !driven->Running(); }, std::chrono::seconds(30)))
        << TestFileText(dir / "stderr.txt");
    EXPECT_TRUE(driven->Running()) << TestFileText(dir / "stderr.txt");
    EXPECT_EQ(ModeOf(config), 0600u);
    EXPECT_EQ(ModeOf(home), 0700u);
    EXPECT_TRUE(Stop(*driven)) << TestFileText(dir / "stderr.txt");

    // The program itself, with nobody to answer: it runs on what the wizard wrote.
    auto program = Start(KELVO_EXE);
    EXPECT_TRUE(Stop(*program)) << TestFileText(dir / "stderr.txt");
    EXPECT_EQ(TestFileText(dir / "stderr.txt").find("ui driver"), std::string::npos);

    TCfgDirs dirs;
    dirs.Home = home;
    dirs.Config = home;
    ASSERT_TRUE(InitConfigDirs(dirs));
    ASSERT_TRUE(LoadConfig());
    // Held to the end of the test, as the references below point into the shared configuration.
    TCfgLock lock;
    const TCfgContainer& cfg = Cfg();
    const TStationDataColl& station = *cfg.IPData->Data;
    EXPECT_EQ(station.StringAt(int64_t(TStationField::Name)), "Test Point");
    EXPECT_EQ(station.StringAt(int64_t(TStationField::Addrs)), "2:5020/9999");
    EXPECT_EQ(station.StringAt(int64_t(TStationField::Sysop)), "Test Sysop");
    EXPECT_TRUE(cfg.Startup->Flags & StartupRunDaemon);
}
