/*
 * Checks how registry switches are read, with defaults for what is missing or unusable, and how
 * they are written back. The fixture points KELVO_REGISTRY at a file in its own temporary
 * directory, so a test sees just the values it stored. Tests plant raw values through the platform
 * layer and read them back through the typed getters or as a whole TRegSwitches.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "config/ini/RegSwitches.h"
#include "platform/RegistryStore.h"
#include "tests/support/TempDir.h"

namespace {

class RegSwitches : public testing::Test {
protected:
    void SetUp() override { ::setenv("KELVO_REGISTRY", (dir_ / "registry.ini").c_str(), 1); }
    void TearDown() override { ::unsetenv("KELVO_REGISTRY"); }

    // A failed ASSERT here leaves only this helper; the calling test runs on without the value.
    static void Store(std::string_view name, const plat::RegistryValue& value) {
        ASSERT_TRUE(plat::RegistryWrite(RegSwitchesKey, name, value));
    }

    TempDir dir_;
};

void ExpectDefaults(const TRegSwitches& s) {
    EXPECT_FALSE(s.LogThreadTimes || s.DisableWinsockTraps || s.OdbcLogging || s.SimpleBSY ||
                 s.CloseBWZFile || s.ForceFaxPage || s.IncrementArcmail);
    EXPECT_EQ(s.WinSockVersion, 0u);
    EXPECT_EQ(s.EmsiCr, "%0D");
    EXPECT_EQ(s.HelpLng, "");
    EXPECT_EQ(s.AccessLog, "access_log");
    EXPECT_EQ(s.AgentLog, "agent_log");
    EXPECT_EQ(s.BinaryLog, "binary_log");
}

TEST_F(RegSwitches, MissingKeyGivesDefaults) {
    ExpectDefaults(ReadRegSwitches());
    // The fallback 7 differs from the 0 in the struct, so the answer must be the caller's own
    // default.
    EXPECT_EQ(GetRegInt(RegSwitch::WinSockVersion, 7), 7u);
    EXPECT_TRUE(GetRegBool(RegSwitch::SimpleBSY, true));
}

TEST_F(RegSwitches, MissingValuesGiveDefaults) {
    // An unrelated value creates the key, so here the key exists and only the switches are
    // missing.
    Store("Other", 1);
    ExpectDefaults(ReadRegSwitches());
}

TEST_F(RegSwitches, IntegerRules) {
    const std::pair<plat::RegistryValue, uint32_t> cases[] = {
        {int32_t{-1}, 5}, // 0xFFFFFFFF reads as missing
        {int32_t{0}, 0},  //
        {int32_t{0x1234}, 0x1234},
        {std::string("12"), 5}, // a string is no integer
    };
    for (const auto& [stored, expected] : cases) {
        // Each case overwrites the value before it. No stored number is 5, so reading 5 means the
        // value was refused.
        Store(RegSwitch::WinSockVersion, stored);
        EXPECT_EQ(GetRegInt(RegSwitch::WinSockVersion, 5), expected);
    }
    // 0x100 has a zero low byte and reads as false, 0x101 reads as true. The defaults are the
    // opposite of the expected answers, so a fallback would fail the test.
    Store(RegSwitch::SimpleBSY, 0x100);
    EXPECT_FALSE(GetRegBool(RegSwitch::SimpleBSY, true)) << "only the low byte counts";
    Store(RegSwitch::SimpleBSY, 0x101);
    EXPECT_TRUE(GetRegBool(RegSwitch::SimpleBSY, false));
}

TEST_F(RegSwitches, StringRules) {
    // Of 300 stored characters the first 249 come back; a long value is cut, not replaced by the
    // default.
    Store(RegSwitch::AccessLog, std::string(300, 'a'));
    EXPECT_EQ(GetRegString(RegSwitch::AccessLog, "d"), std::string(249, 'a'));
    Store(RegSwitch::AccessLog, std::string());
    EXPECT_EQ(GetRegString(RegSwitch::AccessLog, "d"), "d") << "an empty value gives the default";
    Store(RegSwitch::AccessLog, 3);
    EXPECT_EQ(GetRegString(RegSwitch::AccessLog, "d"), "d") << "an integer is no string";
    Store(RegSwitch::EmsiCr, std::string("%0D%0A"));
    EXPECT_EQ(ReadRegSwitches().EmsiCr, "%0D%0A");
}

TEST_F(RegSwitches, WritersCreateTheKey) {
    ASSERT_TRUE(SetRegBool(RegSwitch::OdbcLogging, 1));
    ASSERT_TRUE(SetHelpLng("rus"));
    TRegSwitches s = ReadRegSwitches();
    EXPECT_TRUE(s.OdbcLogging);
    EXPECT_EQ(s.HelpLng, "rus");
    EXPECT_EQ(GetHelpLng(), "rus");
    ASSERT_TRUE(SetRegBool(RegSwitch::OdbcLogging, 0));
    EXPECT_FALSE(GetRegBool(RegSwitch::OdbcLogging, true));
}

TEST_F(RegSwitches, UnwritableStoreAnswersFalse) {
    // A plain file stands where the path needs a directory, so the store can be neither opened nor
    // created.
    std::ofstream(dir_ / "blocker") << "a file, not a directory";
    ::setenv("KELVO_REGISTRY", (dir_ / "blocker/registry.ini").c_str(), 1);
    EXPECT_FALSE(SetHelpLng("eng"));
    EXPECT_EQ(GetHelpLng(), "");
}

} // namespace
