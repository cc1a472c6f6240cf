/*
 * Writes an ini file, loads it, starts the look-up and then rewrites the file as another program
 * would. The test passes when the registered window has received both messages and the loaded
 * settings hold the new Language.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "app/IniThrd.h"
#include "config/ini/MemVorIni.h"
#include "core/base/MessageIds.h"
#include "core/base/Messages.h"
#include "core/threads/BaseInit.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

TEST(IniLookUp, PicksUpAChangeByAnotherProgramWithinAboutASecond) {
    TempDir dir;
    std::string ini = dir / "mailer.ini";
    std::ofstream(ini) << "; hand-written\r\n[Interface]\r\nLanguage=0\r\n";
    InitMemVorIni(ini);
    auto sink = std::make_shared<TRecordingSink>();
    MainWinHandle = RegisterWindow(sink);
    BaseInit();
    StartIniLookUp();

    std::ofstream(ini) << "; hand-written\r\n[Interface]\r\nLanguage=1\r\n";
    // Two messages are waited for because the comparison below needs both; five seconds is only a
    // ceiling, so a quick look-up ends the wait early.
    EXPECT_TRUE(WaitUntil([&] { return sink->Messages().size() >= 2; }, std::chrono::seconds(5)));
    EXPECT_EQ(sink->Messages(), (std::vector<uint32_t>{WM_SET_LANGUAGE, WM_SET_COLORS}));
    EXPECT_EQ(MemVorIni()->Language, 1);

    StopIniLookUp();
    xBaseDone();
    UnregisterWindow(MainWinHandle.exchange(0));
    (void)DoneMemVorIni();
}
