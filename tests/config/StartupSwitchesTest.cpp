/*
 * Checks ReadEmsiCr against a registry kept in a temporary file: with no value stored it yields a
 * carriage return, and a stored value has its %XX escapes decoded unless one is cut short.
 */
#include <gtest/gtest.h>

#include "config/RegSwitches.h"
#include "config/StartupSwitches.h"
#include "core/Registry.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

TEST(StartupSwitches, EmsiLineEndIsDecoded) {
    TempDir dir;
    ScopedEnv registry("KELVO_REGISTRY", dir / "registry.ini");
    EXPECT_EQ(ReadEmsiCr(), "\r");
    THklmKey key = CreateHklmKey(std::string(RegSwitchesKey));
    ASSERT_TRUE(RegWriteStr(key, "EMSI_CR", "%0D%0a"));
    EXPECT_EQ(ReadEmsiCr(), "\r\n");
    ASSERT_TRUE(RegWriteStr(key, "EMSI_CR", "%0"));
    EXPECT_EQ(ReadEmsiCr(), "%0");
    CloseHklmKey(key);
}
