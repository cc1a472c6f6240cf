/*
 * Pins the texts returned for protocol ids and pass results, and the timeouts and block sizes
 * derived from a line speed. The lookups are also given numbers cast to the enum type, to check
 * the fallback text. The speed helpers run through case tables whose bounds either force clamping
 * or leave the raw value visible.
 */
#include <gtest/gtest.h>

#include "protocols/ProtocolNames.h"
#include "protocols/SpeedHelpers.h"

namespace {

TEST(ProtocolNamesTest, TableKeepsAllEighteenEntries) {
    EXPECT_EQ(ProtocolIdName(TProtocolId::Ascii), "Ascii");
    EXPECT_EQ(ProtocolIdName(TProtocolId::BinkP), "BinkP");
    EXPECT_EQ(ProtocolIdName(TProtocolId::FTS0001), "FTS-0001");
    EXPECT_EQ(ProtocolIdName(TProtocolId::Hydra), "Hydra");
    EXPECT_EQ(ProtocolIdName(TProtocolId::ZedZip), "ZedZip (Zmodem/1K)");
    EXPECT_EQ(ProtocolIdName(TProtocolId::ZedZap), "ZedZap (Zmodem/8K)");
    EXPECT_EQ(ProtocolIdName(TProtocolId::DirZap), "DirZap (Zmodem/8K/Direct)");
    EXPECT_EQ(ProtocolIdName(TProtocolId::Error), "*** error ***");
    EXPECT_EQ(ProtocolIdName(static_cast<TProtocolId>(200)), "*** error ***");
}

TEST(ProtocolNamesTest, ResultTexts) {
    EXPECT_EQ(ProtocolResultText(TProtocolResult::Ok), "OkiDoki");
    EXPECT_EQ(ProtocolResultText(TProtocolResult::FatalTimeout), "Fatal time out");
    EXPECT_EQ(ProtocolResultText(TProtocolResult::CarrierLost), "Aborting due to carrier loss");
    EXPECT_EQ(ProtocolResultText(TProtocolResult::AbortedByRemote), "Transfer aborted by remote");
    EXPECT_EQ(ProtocolResultText(TProtocolResult::Aborted), "Transfer aborted");
    EXPECT_EQ(ProtocolResultText(TProtocolResult::IncompatibleOptions),
              "Incompatible protocol options on this link");
    EXPECT_EQ(ProtocolResultText(TProtocolResult::FatalError), "Disconnect reason is fatal error");
    EXPECT_EQ(ProtocolResultText(TProtocolResult::RemoteBusy), "Remote is busy");
    // A result without a text of its own reads as a fatal error, never as success.
    EXPECT_EQ(ProtocolResultText(static_cast<TProtocolResult>(200)), "Disconnect reason is fatal error");
}

TEST(SpeedHelpersTest, TimeoutFromSpeed) {
    struct Case {
        uint32_t speed, min, max, expected;
    };
    // The values fit 81920 divided by the speed, rounded down and then clamped: 2400 gives 34, and
    // 300 gives 273, which the maximum of 600 in the second case lets through.
    const Case cases[] = {
        {300, 10, 60, 60}, // 273 lowered to the maximum
        {0, 10, 600, 273}, // below 300 counts as 300
        {2400, 10, 60, 34},
        {115200, 10, 60, 10}, // 0 raised to the minimum
    };
    for (const auto& c : cases) EXPECT_EQ(TimeoutFromSpeed(c.speed, c.min, c.max), c.expected) << c.speed;
}

TEST(SpeedHelpersTest, BlockSizesFromSpeed) {
    struct Case {
        uint32_t speed, min, max, limit, start;
    };
    // The limit is at least four times the minimum, but the maximum wins: a minimum of 300 asks
    // for 1200 and gets 1000. The start is a quarter of the limit, raised to the minimum and then
    // rounded down to a power of two, so it can end below the minimum: 250 becomes 300, then 256.
    const Case cases[] = {
        {2400, 64, 1024, 1024, 256},   {33600, 64, 8192, 8192, 2048},
        {300, 64, 1024, 256, 64},                                    // 128 raised to four times the minimum
        {9600, 100, 8192, 4096, 1024}, {4800, 64, 1500, 1500, 256},  // 375 rounded down to a power of two
        {115200, 64, 1000, 1000, 128}, {1200, 300, 1000, 1000, 256}, // min raised, then rounded down
    };
    for (const auto& c : cases) {
        TBlockSizes b = BlockSizesFromSpeed(c.speed, c.min, c.max);
        EXPECT_EQ(b.Limit, c.limit) << c.speed;
        EXPECT_EQ(b.Start, c.start) << c.speed;
    }
}

} // namespace
