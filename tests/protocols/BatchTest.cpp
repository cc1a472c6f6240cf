/*
 * Checks the batch record kept for a file in transfer, and the transfer rate worked out from it.
 * The reset, clear and clone tests start from a record with known values and compare it field by
 * field afterwards. The rate test runs a table of cases through BatchCPS, each on a fresh record.
 */
#include <gtest/gtest.h>

#include "core/io/MemStreams.h"
#include "protocols/Batch.h"

namespace {

// The values differ from those Reset leaves, and StreamKind 4 also from the 1 that Clear leaves,
// so a field that was missed shows up.
TBatch Filled() {
    TBatch b;
    b.Position = 10;
    b.StartTime = 20;
    b.Size = 30;
    b.RestartOffset = 5;
    b.FileTime = 40;
    b.BlockSize = 1024;
    b.IncompleteBytes = 7;
    b.ProtocolWord = -3;
    b.Status = TBatchStatus::Running;
    b.StreamKind = 4;
    b.FileName = "0001abcd.pkt";
    return b;
}

TEST(BatchTest, ResetClearsEverythingButTheStreamAndClearKeepsTheBlockState) {
    TBatch reset = Filled();
    reset.Stream = std::make_unique<TxMemoryStream>();
    reset.Reset();
    // Each field is either cleared or still holds its small value, so the sum is zero just when
    // all are: a Size left alone would give 30.
    EXPECT_EQ(reset.Position + reset.StartTime + reset.Size + reset.RestartOffset + reset.FileTime +
                  reset.BlockSize + reset.IncompleteBytes,
              0u);
    EXPECT_EQ(reset.ProtocolWord, 0);
    EXPECT_EQ(reset.Status, TBatchStatus::Idle);
    EXPECT_EQ(reset.StreamKind, 0);
    EXPECT_TRUE(reset.FileName.empty());
    EXPECT_NE(reset.Stream, nullptr);

    TBatch cleared = Filled();
    cleared.Clear();
    EXPECT_EQ(cleared.Position + cleared.StartTime + cleared.Size + cleared.RestartOffset + cleared.FileTime +
                  cleared.IncompleteBytes,
              0u);
    EXPECT_EQ(cleared.ProtocolWord, 0);
    EXPECT_TRUE(cleared.FileName.empty());
    // Clear leaves 1 here where Reset leaves 0.
    EXPECT_EQ(cleared.StreamKind, 1);
    EXPECT_EQ(cleared.BlockSize, 1024u);
    EXPECT_EQ(cleared.Status, TBatchStatus::Running);
}

TEST(BatchTest, CloneCopiesEveryFieldButTheStream) {
    TBatch b = Filled();
    b.Stream = std::make_unique<TxMemoryStream>();
    auto c = b.Clone();
    EXPECT_EQ(c->Position, 10u);
    EXPECT_EQ(c->StartTime, 20u);
    EXPECT_EQ(c->Size, 30u);
    EXPECT_EQ(c->RestartOffset, 5u);
    EXPECT_EQ(c->FileTime, 40u);
    EXPECT_EQ(c->BlockSize, 1024u);
    EXPECT_EQ(c->IncompleteBytes, 7u);
    EXPECT_EQ(c->ProtocolWord, -3);
    EXPECT_EQ(c->Status, TBatchStatus::Running);
    EXPECT_EQ(c->StreamKind, 4);
    EXPECT_EQ(c->FileName, "0001abcd.pkt");
    // The clone starts without a stream, even though the original has one.
    EXPECT_EQ(c->Stream, nullptr);
}

TEST(BatchTest, NamesLongerThan255BytesAreRefused) {
    TBatch b;
    EXPECT_TRUE(b.SetFileName(std::string(255, 'a')));
    EXPECT_EQ(b.FileName.size(), 255u);
    EXPECT_FALSE(b.SetFileName(std::string(256, 'b')));
    // A refused name leaves the earlier one in place.
    EXPECT_EQ(b.FileName, std::string(255, 'a'));
}

TEST(BatchCpsTest, StrictThresholdsAndRestartOffset) {
    struct Case {
        uint32_t position, pending, restart, start, now;
        int32_t expected;
    };
    // The rate is (position - pending - restart) / (now - start), rounded down: 6000 - 500 - 5000
    // over 100 seconds is 5. It is -1 unless more than 10 seconds have passed and more than 256
    // bytes count.
    const Case cases[] = {
        {10000, 0, 0, 1000, 1010, -1},  // exactly CPS_MinSecs seconds
        {10000, 0, 0, 1000, 1011, 909}, // one second more
        {256, 0, 0, 1000, 1100, -1},    // exactly CPS_MinBytes bytes
        {257, 0, 0, 1000, 1100, 2},
        {5200, 0, 5000, 1000, 1100, -1}, // a resumed file: only 200 new bytes
        {6000, 0, 5000, 1000, 1100, 10},
        {6000, 500, 5000, 1000, 1100, 5}, // bytes still unconfirmed do not count
        {400, 500, 0, 1000, 1100, 4},     // pending beyond position: position counts whole
        {3000, 0, 5000, 1000, 1100, -1},  // position below the restart offset counts as nothing
    };
    for (const auto& c : cases) {
        TBatch b;
        b.Position = c.position;
        b.RestartOffset = c.restart;
        b.StartTime = c.start;
        EXPECT_EQ(BatchCPS(b, c.pending, c.now, 10, 256), c.expected)
            << c.position << " " << c.pending << " " << c.now;
    }
}

} // namespace
