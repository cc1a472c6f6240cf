// The line and daemon flags in the real program: open.ip and close.ip start and stop the TCP/IP
// daemon, open.<line> and close.<line> open and close a dial-up line on a simulated modem.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "config/ini/RegSwitches.h"
#include "config/records/CfgContainer.h"
#include "config/records/DialupRecs.h"
#include "config/records/MiscRecs.h"
#include "config/store/CfgStore.h"
#include "config/store/CfgUi.h"
#include "core/io/Registry.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"
#include "tests/support/modem/ModemSim.h"

namespace fs = std::filesystem;

namespace {

// A test calls WriteConfig, then Start, then Stop. The two processes share nothing but files: this
// one leaves the ini, the registry file and config.bin in the temporary directory, and the program
// finds them through its -I: argument and its environment.
class LineDaemonFlagsProgram : public ::testing::Test {
protected:
    LineDaemonFlagsProgram() {
        fs::create_directories(home());
        fs::create_directory(dir / "run");
        ::chmod((dir / "run").c_str(), 0700);
        std::ofstream(dir / "mailer.ini")
            << "[Main]\r\nFlagsCheckPeriod=1\r\n[Paths]\r\nHomeDir=" << home() << "\r\nConfig=" << home()
            << "\r\nLogs=" << home() << "/Logs\r\nFlags=" << flags() << "\r\n";
    }

    std::string home() const { return dir / "home"; }
    std::string flags() const { return home() + "/flags"; }
    // An empty file is enough for a flag. The flags directory must exist by then, as the stream
    // would fail without a word; Start waits for it.
    void Touch(const std::string& name) const { std::ofstream(flags() + "/" + name).flush(); }

    // config.bin of the defaults with one dial-up line "Line 1" on COM1 (not opened at start),
    // the daemon's BinkP on binkpPort, and COM1 on the simulator.
    void WriteConfig(uint16_t binkpPort, const TModemSim* sim) {
        // Redirects the registry for this function only; Start passes the same file to the
        // program.
        ScopedEnv registry("KELVO_REGISTRY", dir / "registry.ini");
        if (sim) {
            THklmKey key = CreateHklmKey(std::string(RegSwitchesKey));
            ASSERT_TRUE(RegWriteStr(key, "COM1", sim->SlavePath()));
            ASSERT_TRUE(RegWriteStr(key, "COM1Lines", sim->LinesPath()));
            CloseHklmKey(key);
        }
        TCfgDirs dirs;
        dirs.Home = home();
        dirs.Config = home();
        ASSERT_TRUE(InitConfigDirs(dirs));
        SetCfgUi({.AskMasterPassword = {}, .RunStartWizard = [] {}});
        ASSERT_TRUE(LoadConfig());
        {
            // The lock covers the edits only and is released with this block, before the
            // configuration is saved and closed.
            TCfgLock lock;
            TCfgContainer& cfg = Cfg();
            auto* line = cfg.Lines->At<TLineRec>(0);
            line->FName = "Line 1";
            line->LogFName = "line1.log";
            cfg.Ports->At<TPortRec>(0)->PortIndex = 0;
            cfg.Startup->LineIds.clear();
            cfg.Startup->Flags = 0; // no daemon at start
            // The BinkP port is the third entry; the first two stay empty.
            cfg.IPData->Ports->SetFromArray({"", "", std::to_string(binkpPort)});
        }
        ASSERT_TRUE(SaveConfig());
        DoneConfig();
        SetCfgUi({});
    }

    std::unique_ptr<ChildProcess> Start() {
        std::map<std::string, std::string> env = {
            {"KELVO_RUNTIME_DIR", dir / "run"},       {"HOME", dir.Path().string()},
            {"XDG_DATA_HOME", dir / "data"},          {"XDG_CONFIG_HOME", dir / "config"},
            {"KELVO_REGISTRY", dir / "registry.ini"}, {"QT_QPA_PLATFORM", "offscreen"}};
        auto program = std::make_unique<ChildProcess>(
            std::vector<std::string>{KELVO_EXE, "-I:" + (dir / "mailer.ini")}, env);
        // Until the program handles SIGTERM, the signal would kill it outright and Stop would not
        // see exit code 0. A program that has already died ends the wait at once instead of using
        // up the whole timeout.
        EXPECT_TRUE(WaitUntil([&] { return program->CatchesSignal(SIGTERM) || !program->Running(); }));
        // The constructor does not create the flags directory, so its appearance shows that the
        // program has done so and that Touch can work.
        EXPECT_TRUE(WaitUntil([&] { return fs::is_directory(flags()) || !program->Running(); }));
        return program;
    }

    // Exit code 0 means the program caught the signal and closed by itself; a death by signal
    // would not give it. The trap log is printed on failure.
    void Stop(ChildProcess& program) {
        program.Signal(SIGTERM);
        EXPECT_EQ(program.WaitExit(), 0) << TestFileText(home() + "/Logs/traps.log");
    }

    TempDir dir;
};

} // namespace

TEST_F(LineDaemonFlagsProgram, OpenIpAndCloseIpStartAndStopTheDaemon) {
    // The same number goes into the configuration and into the connections below, so a successful
    // connection reaches the port the daemon was told to use.
    const uint16_t port = FreeTcpPort();
    WriteConfig(port, nullptr);
    auto program = Start();
    const std::string active = flags() + "/active.ip";
    EXPECT_FALSE(fs::exists(active));

    Touch("open.ip");
    // Asserted, not just expected: without a started daemon the steps below would have nothing to
    // stop. The 20 seconds are a ceiling for the periodic flag check plus the start.
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(active); }, std::chrono::seconds(20)));
    EXPECT_TRUE(ConnectLoopback(port).valid()) << "the daemon listens on its BinkP port";
    EXPECT_FALSE(fs::exists(flags() + "/open.ip"));

    Touch("close.ip");
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(active); }, std::chrono::seconds(20)));
    EXPECT_FALSE(fs::exists(flags() + "/close.ip"));
    // The port is polled rather than tried once, so a listener that closes slightly later than
    // active.ip disappears still passes.
    EXPECT_TRUE(WaitUntil([&] { return !ConnectLoopback(port).valid(); }));
    Stop(*program);
}

TEST_F(LineDaemonFlagsProgram, OpenAndCloseALineOnTheSimulatedModem) {
    // Declared before the program, hence destroyed after it: the modem is there for as long as the
    // line can use it.
    TModemSim sim(TModemScenario{}, dir / "modem.lines");
    WriteConfig(FreeTcpPort(), &sim);
    auto program = Start();
    // The part after the dot is the FName set in WriteConfig, space included.
    const std::string active = flags() + "/active.Line 1";
    EXPECT_FALSE(fs::exists(active));

    Touch("open.Line 1");
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(active); }, std::chrono::seconds(30)))
        << TestFileText(home() + "/Logs/line1.log");
    EXPECT_FALSE(fs::exists(flags() + "/open.Line 1"));

    Touch("close.Line 1");
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(active); }, std::chrono::seconds(30)))
        << TestFileText(home() + "/Logs/line1.log");
    EXPECT_FALSE(fs::exists(flags() + "/close.Line 1"));
    Stop(*program);
}
