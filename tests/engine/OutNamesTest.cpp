/*
 * Checks the naming and parsing rules of the outbound on plain values, with no files on the disk.
 * Addresses and codes become paths, directory names and extensions are read back into zones and
 * codes, flow lines split into name and action, and status bits become texts and weights. Tables
 * hold the cases where one function has many, so a new case is a new row.
 */
#include <gtest/gtest.h>

#include "engine/outbound/FlowLists.h"
#include "engine/outbound/OutNames.h"
#include "engine/outbound/OutStatus.h"

namespace {

TEST(OutNames, FileNamesFollowZonePointAndCode) {
    // Zone 2 is the default here: its files, and those of zone 0, lie in the root itself. Other
    // zones get their number in hex as the extension, at least three digits wide: 1 gives .001 and
    // 4096 gives .1000.
    TOutboundPaths paths{"/fido/outbound", 2};
    struct Case {
        TFidoAddress Addr;
        int32_t Code;
        const char* Expected;
    } cases[] = {
        {{2, 5020, 1, 0}, 8, "/fido/outbound/139C0001.FLO"},
        {{0, 5020, 1, 0}, 2, "/fido/outbound/139C0001.CUT"},
        {{2, 5020, 1, 10}, 1, "/fido/outbound/139C0001.PNT/0000000A.BSY"},
        {{1, 5020, 1, 0}, 11, "/fido/outbound.001/139C0001.REQ"},
        {{2, 5020, 1, 0}, 12, "/fido/outbound/139C0001"},
        {{4096, 1, 2, 0}, 4, "/fido/outbound.1000/00010002.OUT"},
        {{2, 65535, 65535, 0}, 13, "/fido/outbound/FFFFFFFF.UDL"},
    };
    for (const Case& c : cases) EXPECT_EQ(OutboundFileName(paths, c.Addr, c.Code), c.Expected);
    // The root's own extension gives way to the zone's.
    EXPECT_EQ(OutboundZoneDir({"/fido/out.bnd", 2}, 3), "/fido/out.003");
}

TEST(OutNames, ZoneDirectoriesReadThreeOrFourDigits) {
    EXPECT_EQ(ZoneOfOutboundDir("outb", "outb.003"), 3);
    EXPECT_EQ(ZoneOfOutboundDir("outb", "OUTB.00a"), 10);
    EXPECT_EQ(ZoneOfOutboundDir("outb", "outb.1000"), 4096);
    EXPECT_EQ(ZoneOfOutboundDir("outb", "outb.xyz"), std::nullopt);
    EXPECT_EQ(ZoneOfOutboundDir("outb", "outb.00003"), std::nullopt);
    EXPECT_EQ(ZoneOfOutboundDir("outb", "other.003"), std::nullopt);
    // Zone 0 is no zone of its own, so .000 is refused like a wrong length, a non-hex digit or
    // another root's name.
    EXPECT_EQ(ZoneOfOutboundDir("outb", "outb.000"), std::nullopt);
}

TEST(OutNames, ExtensionsMapToCodes) {
    EXPECT_EQ(OutCodeOfExtension(".flo"), OutNormalFlo);
    EXPECT_EQ(OutCodeOfExtension(".BSY"), OutBusy);
    EXPECT_EQ(OutCodeOfExtension(".Hrq"), OutRequestFlo);
    // The pause marker and anything else are unknown files to the scan.
    EXPECT_EQ(OutCodeOfExtension(".UDL"), OutOther);
    EXPECT_EQ(OutCodeOfExtension(".pkt"), OutOther);
    EXPECT_EQ(OutCodeOfExtension(""), OutOther);
    EXPECT_EQ(OutExtension(OutPause), ".UDL");
}

TEST(FlowLines, LinesParseIntoNameAndAction) {
    struct Case {
        const char* Line;
        const char* Name;
        uint8_t Action;
    } cases[] = {
        {"/in/file.zip", "/in/file.zip", 0},
        {"  ^/in/file.zip \t", "/in/file.zip", 1},
        {"#/in/file.zip", "/in/file.zip", 2},
        {"^", "", 0},
        {"x", "", 0},
        {"", "", 0},
        {"~/in/sent.zip", "", 0},
        {";comment", "", 0},
        {"^;comment", "", 1},
        {"#~sent", "", 2},
    };
    for (const Case& c : cases) {
        // ParseFlowLine cuts the line down to the name in place, so it needs a copy to change. The
        // empty name, not the action, tells that there is nothing to send: "^;comment" still
        // returns 1.
        std::string line = c.Line;
        EXPECT_EQ(ParseFlowLine(line), c.Action) << c.Line;
        EXPECT_EQ(line, c.Name) << c.Line;
    }
    EXPECT_EQ(FlowLinePrefix(1), "^");
    EXPECT_EQ(FlowLinePrefix(2), "#");
    EXPECT_EQ(FlowLinePrefix(3), "");
    EXPECT_EQ(ResolveFlowName("/fido/outb", "file.zip"), "/fido/outb/file.zip");
    EXPECT_EQ(ResolveFlowName("/fido/outb", "/abs/file.zip"), "/abs/file.zip");
    EXPECT_EQ(ResolveFlowName("/fido/outb", "sub\\file.zip"), "/fido/outb/sub/file.zip");
}

TEST(OutStatus, TextsWeightsAndAges) {
    EXPECT_EQ(OutNodeStatusText(0), "       ");
    EXPECT_EQ(OutNodeStatusText((1 << 0) | (1 << 1) | (1 << 6) | (1 << 3) | (1 << 4) | (1 << 9) | (1 << 13)),
              "EBCDNHP");
    EXPECT_EQ(OutFileStatusText(OutCrashPkt), "Crash");
    EXPECT_EQ(OutFileStatusText(OutHoldFlo), "Hold");
    EXPECT_EQ(OutFileStatusText(OutPause), "Pause");
    EXPECT_EQ(OutFileStatusText(OutRequest), "");
    EXPECT_EQ(OutActionText(1), "O/Kill");
    EXPECT_EQ(OutActionText(4), "F/Move");
    EXPECT_EQ(OutActionText(0), "");
    EXPECT_EQ(OutNodeWeight(1 << OutCrashPkt), 16384u);
    // Weights add up over the set bits, here to 66592.
    EXPECT_EQ(OutNodeWeight((1 << OutNodeError) | (1 << OutHoldFlo) | (1 << OutRequest)), 65536u + 32 + 1024);
    // Crash beats direct, requests beat normal mail.
    EXPECT_GT(OutNodeWeight(1 << OutCrashFlo), OutNodeWeight(1 << OutDirectPkt));
    EXPECT_GT(OutNodeWeight(1 << OutRequest), OutNodeWeight(1 << OutNormalPkt));
    EXPECT_EQ(OutAgeText(0, 1000), "");
    EXPECT_EQ(OutAgeText(2000, 1000), "?");
    EXPECT_EQ(OutAgeText(1000, 1000 + 3 * 3600 + 25 * 60), "03:25");
    // 172800 seconds are exactly 48 hours and still shown as hours; one second more switches to
    // whole days.
    EXPECT_EQ(OutAgeText(1000, 1000 + 172800), "48:00");
    EXPECT_EQ(OutAgeText(1000, 1000 + 172801), "2 days");
}

} // namespace
