#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/Restart.h"
#include "config/flags/RequestExit.h"
#include "config/ini/MemVorIni.h"
#include "config/store/CfgStore.h"
#include "core/base/ErrorMsg.h"
#include "core/threads/FatalRestart.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

// The new copy reads config.bin and mailer.ini as soon as it runs: both must hold this run's
// state before it is started, and without a new copy this one must run on.
TEST(Restart, WritesTheConfigurationAndTheIniBeforeTheNewCopyStarts) {
    TempDir dir;
    const std::string ini = dir / "mailer.ini";
    std::ofstream(ini) << "[Paths]\r\nHomeDir=" << dir.Path().string() << "\r\n";
    InitMemVorIni(ini);
    TCfgDirs dirs;
    dirs.Home = dir.Path().string();
    dirs.Config = dir / "cfg";
    ASSERT_TRUE(InitConfigDirs(dirs));
    ASSERT_TRUE(LoadConfig());
    const std::string configFile = dir / "cfg/config.bin";
    for (bool started : {false, true}) {
        fs::remove(configFile);
        ExitRequested = false;
        // A change of this run that only memory holds so far.
        UpdateMemVorIni([&](TMemVorIni& values) { values.TransmitHold = !started; });
        std::string word, iniAtStart;
        bool configAtStart = false;
        SetNewCopyStarter([&](const std::string& delayWord) {
            word = delayWord;
            iniAtStart = TestFileText(ini);
            configAtStart = fs::exists(configFile);
            if (!started) SetErrorMsg("SYS00002 no such program");
            return started;
        });
        EXPECT_EQ(RestartProgram(MenuRestartDelayMs), started);
        EXPECT_EQ(word, "delay5000");
        EXPECT_TRUE(configAtStart) << started;
        EXPECT_NE(iniAtStart.find(started ? "TransmitHold=0" : "TransmitHold=1"), std::string::npos)
            << iniAtStart;
        EXPECT_EQ(ExitRequested.load(), started);
    }
    SetNewCopyStarter(nullptr);
    ExitRequested = false;
    DoneConfig();
    (void)DoneMemVorIni();
}
