/*
 * Checks a stream that gathers small writes and passes them on to the stream it owns in large
 * ones. Gathered bytes are written out when enough have collected, and also before a seek, a size
 * question or a flush is answered. Each test therefore looks at the inner stream only after such a
 * call. A failed write is permanent: from then on nothing more is accepted.
 */
#include "core/io/WriteBehindStream.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/io/MemStreams.h"
#include "tests/core/FailingStream.h"

namespace {

// A memory stream that remembers the size of every write it was given.
class TWriteSizes : public TxMemoryStream {
public:
    size_t Write(const void* buf, size_t count) override {
        // The size is noted before the write itself, so it is the size asked for and not the
        // result.
        Sizes.push_back(count);
        return TxMemoryStream::Write(buf, count);
    }
    std::vector<size_t> Sizes;
};

std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> bytes(n);
    // i * 7 alone repeats every 256 bytes; the second term shifts it, so that a block put in the
    // wrong place shows.
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

TEST(WriteBehindStreamTest, BlocksOfAnySizeReachTheFileWholeInLargeWrites) {
    const std::vector<uint8_t> data = Pattern(300001);
    for (size_t block :
         {size_t{1}, size_t{1024}, size_t{4096}, size_t{32767}, size_t{65536}, size_t{100000}}) {
        SCOPED_TRACE(block);
        auto owned = std::make_unique<TWriteSizes>();
        // Ownership moves into the stream below, so this reference is the way to look inside, and
        // it is valid while that stream lives.
        TWriteSizes& file = *owned;
        TWriteBehindStream stream(std::move(owned));
        for (size_t at = 0; at < data.size(); at += block) {
            // The data is 300001 bytes long, so blocks of 100000 end with a single byte.
            const size_t n = std::min(block, data.size() - at);
            ASSERT_EQ(stream.Write(data.data() + at, n), n);
        }
        // This call must come before the comparison below, because the last bytes may still be
        // waiting in memory.
        EXPECT_EQ(stream.GetSize(), static_cast<int64_t>(data.size())) << "a size question writes what waits";
        EXPECT_EQ(BytesOf(file), data);
        ASSERT_FALSE(file.Sizes.empty());
        // Every write but the last: at least half the gathering, whatever the blocks were.
        for (size_t i = 0; i + 1 < file.Sizes.size(); ++i)
            EXPECT_GE(file.Sizes[i], TWriteBehindStream::GatherBytes / 2) << "write " << i;
    }
}

TEST(WriteBehindStreamTest, AResumedFileGoesOnAtTheOffsetSoughtAndReadsWhatWasWritten) {
    const std::vector<uint8_t> old = Pattern(5000);
    auto owned = std::make_unique<TxMemoryStream>();
    ASSERT_EQ(owned->Write(old.data(), old.size()), old.size());
    TxMemoryStream& file = *owned;
    TWriteBehindStream stream(std::move(owned));
    ASSERT_EQ(stream.Seek(3000, TSeekOrigin::Begin), 3000);
    const std::vector<uint8_t> rest = Pattern(9000);
    ASSERT_EQ(stream.Write(rest.data(), rest.size()), rest.size());
    // The waiting bytes belong at 3000 and onwards, so they must be written before the position
    // moves to 0.
    ASSERT_EQ(stream.Seek(0, TSeekOrigin::Begin), 0);
    std::vector<uint8_t> back(12000);
    ASSERT_EQ(stream.Read(back.data(), back.size()), back.size());
    // The first 3000 old bytes stay, and the 9000 new ones cover the other 2000 and extend the
    // file to 12000.
    std::vector<uint8_t> want(old.begin(), old.begin() + 3000);
    want.insert(want.end(), rest.begin(), rest.end());
    EXPECT_EQ(back, want);
    EXPECT_EQ(BytesOf(file), want);
}

// A full disk: the write of gathered bytes fails, every later write is refused, and the file
// reads as what it holds, so that the receive counts as incomplete rather than as done.
TEST(WriteBehindStreamTest, AFailedWriteLeavesTheFileShortAndRefusesTheRest) {
    const std::vector<uint8_t> data = Pattern(200000);
    TWriteBehindStream stream(std::make_unique<TFailingStream>(100000));
    size_t accepted = 0;
    bool refused = false;
    for (size_t at = 0; at < data.size(); at += 1024) {
        const size_t n = std::min<size_t>(1024, data.size() - at);
        // Bytes count as taken once they are gathered, so the disk error appears at a later call,
        // the one that has to write them out.
        const size_t written = stream.Write(data.data() + at, n);
        if (written == 0) refused = true;
        EXPECT_TRUE(written == n || written == 0);
        EXPECT_FALSE(refused && written != 0) << "nothing is taken after a failure";
        accepted += written;
    }
    EXPECT_TRUE(refused);
    EXPECT_LT(accepted, data.size());
    // The failure is remembered: a flush afterwards must not report success.
    EXPECT_FALSE(stream.Flush());
    // The part of the failing write that still fitted is in the file and counts towards its size.
    EXPECT_EQ(stream.GetSize(), 100000) << "what the file holds";
}

} // namespace
