/*
 * Writes values through one key handle, closes it, reopens the key for querying with different
 * letter case and checks what comes back. A failed read shows up as the default: -1 for numbers,
 * the empty string for text.
 */
#include <gtest/gtest.h>

#include "core/io/Registry.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

TEST(Registry, KeysValuesAndTheCallersDefaults) {
    TempDir dir;
    ScopedEnv own("KELVO_REGISTRY", dir / "registry.ini");
    EXPECT_EQ(OpenHklmKey("Software\\Kelvo"), InvalidHklmKey);
    THklmKey w = CreateHklmKey("Software\\Kelvo");
    ASSERT_NE(w, InvalidHklmKey);
    EXPECT_TRUE(RegWriteStr(w, "HelpLng", "eng"));
    EXPECT_TRUE(RegWriteInt(w, "WinSockVersion", 2));
    EXPECT_TRUE(RegWriteStr(w, "Long", std::string(249, 'x')));
    EXPECT_TRUE(RegWriteStr(w, "TooLong", std::string(250, 'x')));
    CloseHklmKey(w);

    THklmKey r = OpenHklmKey("software\\kelvo");
    ASSERT_NE(r, InvalidHklmKey);
    EXPECT_EQ(RegReadStr(r, "HelpLng"), "eng");
    EXPECT_EQ(RegReadInt(r, "WinSockVersion"), 2);
    EXPECT_EQ(RegReadStr(r, "Long").size(), 249u);
    // The length limit shows only on reading: the write of 250 characters reported success, yet
    // the value reads as empty, while 249 come back whole.
    EXPECT_EQ(RegReadStr(r, "TooLong"), "");
    EXPECT_EQ(RegReadInt(r, "HelpLng"), -1);
    EXPECT_EQ(RegReadStr(r, "WinSockVersion"), "");
    EXPECT_EQ(RegReadInt(r, "Missing"), -1);
    EXPECT_EQ(RegReadStr(r, "Missing"), "");
    EXPECT_FALSE(RegWriteInt(r, "X", 1)); // opened for querying only
    CloseHklmKey(r);
    // The value is still stored, but a closed handle gives the default.
    EXPECT_EQ(RegReadInt(r, "WinSockVersion"), -1);
}
