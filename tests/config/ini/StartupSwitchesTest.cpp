/*
 * Checks that startup switches are decoded and copied into the globals their users read, and that
 * a second read picks up changed registry values.
 */
#include <gtest/gtest.h>

#include "config/ini/StartupSwitches.h"
#include "core/io/Registry.h"
#include "core/threads/ThreadsLog.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

TEST(StartupSwitches, EmsiLineEndIsDecoded) {
    EXPECT_EQ(DecodeEmsiCr("%0D"), "\r");
    EXPECT_EQ(DecodeEmsiCr("%0D%0a"), "\r\n");
    // An escape cut short stays as plain text.
    EXPECT_EQ(DecodeEmsiCr("%0"), "%0");
}

TEST(StartupSwitches, ReadOnceIntoTheirUsers) {
    TempDir dir;
    ScopedEnv registry("KELVO_REGISTRY", dir / "registry.ini");
    ReadStartupSwitches();
    EXPECT_FALSE(LogThreadTimes);
    EXPECT_EQ(EmsiLineEnd, "\r");
    THklmKey key = CreateHklmKey(std::string(RegSwitchesKey));
    ASSERT_TRUE(RegWriteInt(key, "LogThreadTimes", 1));
    ASSERT_TRUE(RegWriteStr(key, "EMSI_CR", "%0D%0A"));
    CloseHklmKey(key);
    ReadStartupSwitches();
    EXPECT_TRUE(LogThreadTimes);
    EXPECT_EQ(EmsiLineEnd, "\r\n");
    // The flag is global and would otherwise stay on for later tests in this process.
    LogThreadTimes = false;
}
