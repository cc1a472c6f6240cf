/*
 * Exercises the typed and raw calls of the memory streams, byte for byte. Typed fields (varint,
 * string, byte, bool, fixed 32-bit) must fit whole or raise EGlobalFailure, while raw Read, Write
 * and CopyFrom report a short count instead. TFailingStream, which stops after a given number of
 * bytes, stands in for a cut file or a full disk. ViewOf lays a read-only stream over a test's own
 * bytes, and BytesOf takes back what a stream holds.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/io/MemStreams.h"
#include "core/text/GlobalFail.h"
#include "tests/core/FailingStream.h"
#include "tests/core/MemoryView.h"

namespace {

using Bytes = std::vector<uint8_t>;

} // namespace

TEST(Streams, VarintGoldenBytes) {
    struct Case {
        uint32_t value;
        Bytes bytes;
    };
    // The high group of seven bits comes first, and bit 7 says that another byte follows. 300 is 2
    // * 128 + 44, so it becomes 0x80 + 2 and then 0x2C. The values 127 and 128 sit on either side
    // of the step from one byte to two.
    const Case cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {300, {0x82, 0x2C}},
        {0xFFFFFFFF, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}},
        {1u << 28, {0x81, 0x80, 0x80, 0x80, 0x00}},
    };
    for (const Case& tc : cases) {
        TxMemoryStream out;
        out.WriteVarint(tc.value);
        EXPECT_EQ(BytesOf(out), tc.bytes) << tc.value;
        TxCustomMemoryStream in = ViewOf(tc.bytes);
        EXPECT_EQ(in.ReadVarint(), tc.value);
        EXPECT_EQ(in.GetPos(), static_cast<int64_t>(tc.bytes.size()));
    }
    // A negative int has its top bits set, so even -1 takes the full five bytes, yet it must come
    // back with its sign.
    TxMemoryStream negative;
    negative.WriteInt(-1);
    EXPECT_EQ(negative.Size(), 5);
    negative.SetPos(0);
    EXPECT_EQ(negative.ReadInt(), -1);
}

TEST(Streams, GarbledVarintsAreLoadErrors) {
    // The fifth byte ends the number whatever its bit 7, but only four bits fit in front of it.
    const Bytes tooLarge = {0x90, 0x80, 0x80, 0x80, 0x00};
    TxCustomMemoryStream s = ViewOf(tooLarge);
    EXPECT_THROW(s.ReadVarint(), EGlobalFailure);
    // The fifth byte has bit 7 set and still ends the number, so the sixth must be left for the
    // next read.
    const Bytes fifthEnds = {0x81, 0x80, 0x80, 0x80, 0x80, 0x05};
    TxCustomMemoryStream t = ViewOf(fifthEnds);
    EXPECT_EQ(t.ReadVarint(), 1u << 28);
    EXPECT_EQ(t.ReadByte(), 5);
}

TEST(Streams, ShortReadsOfTypedFieldsAreErrors) {
    TxMemoryStream sample;
    sample.WriteVarint(300);
    sample.WriteStr("hello");
    sample.WriteByte(7);
    sample.WriteBool(true);
    sample.WriteUInt32LE(0xDEADBEEF, "test");
    const Bytes bytes = BytesOf(sample);
    auto readAll = [](TxStream& s) {
        EXPECT_EQ(s.ReadVarint(), 300u);
        EXPECT_EQ(s.ReadStr(), "hello");
        EXPECT_EQ(s.ReadByte(), 7);
        EXPECT_TRUE(s.ReadBool());
        EXPECT_EQ(s.ReadUInt32LE("test"), 0xDEADBEEFu);
    };
    TFailingStream whole(bytes, bytes.size());
    readAll(whole);
    // Each cut falls before some field is complete. The fields ahead of it still compare equal,
    // and the first one that lacks a byte throws.
    for (size_t n = 0; n < bytes.size(); ++n) {
        TFailingStream cut(bytes, n);
        EXPECT_THROW(readAll(cut), EGlobalFailure) << "after " << n << " bytes";
    }
}

TEST(Streams, ShortWritesOfTypedFieldsAreErrors) {
    auto writeAll = [](TxStream& s) {
        s.WriteVarint(300);
        s.WriteStr("hello");
        s.WriteByte(7);
        s.WriteInt(-5);
    };
    TxMemoryStream sample;
    writeAll(sample);
    // The sample only measures how long the whole output is, so that each smaller capacity is
    // tried, zero included.
    for (int64_t n = 0; n < sample.Size(); ++n) {
        TFailingStream full(static_cast<uint64_t>(n));
        EXPECT_THROW(writeAll(full), EGlobalFailure) << "after " << n << " bytes";
    }
}

TEST(Streams, AGarbledStringLengthFailsWithoutTakingThatMuchMemory) {
    // The first five bytes give a length of 4294967295, but only two characters follow.
    const Bytes bytes = {0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'};
    TxCustomMemoryStream s = ViewOf(bytes);
    EXPECT_THROW(s.ReadStr(), EGlobalFailure);
}

TEST(Streams, MemoryReadsOutsideTheBlockReadNothing) {
    const Bytes bytes = {1, 2, 3, 4};
    TxCustomMemoryStream s = ViewOf(bytes);
    uint8_t buf[8] = {};
    struct Case {
        int64_t pos;
        size_t expected;
    };
    // SetPos accepts a position outside the block and returns it unchanged; it is the read that
    // yields nothing there. From 3, one of the four bytes is left.
    for (const Case& tc : {Case{0, 4}, Case{3, 1}, Case{4, 0}, Case{100, 0}, Case{-1, 0}, Case{-100, 0}}) {
        EXPECT_EQ(s.SetPos(tc.pos), tc.pos);
        EXPECT_EQ(s.Read(buf, sizeof buf), tc.expected) << tc.pos;
    }
    EXPECT_EQ(s.Seek(-1, TSeekOrigin::End), 3);
    // The position is 3, inside the block, and still nothing is written: a view does not change
    // the memory it looks at.
    EXPECT_EQ(s.Write(buf, 1), 0u);
    TxCustomMemoryStream empty;
    EXPECT_EQ(empty.Read(buf, 1), 0u);
    EXPECT_THROW(empty.GetMemory(), EGlobalFailure);
}

// Capacity moves in steps of 8192, so 3 bytes take one step and 10003 bytes take two.
TEST(Streams, MemoryStreamGrowsInBlockStepsAndWritesNothingBeforeItsStart) {
    TxMemoryStream s;
    const uint8_t data[3] = {7, 8, 9};
    EXPECT_EQ(s.Write(data, 3), 3u);
    EXPECT_EQ(s.Capacity(), 8192);
    s.SetPos(10000);
    EXPECT_EQ(s.Write(data, 3), 3u);
    EXPECT_EQ(s.Size(), 10003);
    EXPECT_EQ(s.Capacity(), 16384);
    // Byte 5000 lies in the gap left by seeking past the end, which must read as zero.
    EXPECT_EQ(s.Memory()[5000], 0);
    s.SetPos(-2);
    // The third byte would land on offset 0, but a write that begins before the start is refused
    // whole, so the 7 there survives.
    EXPECT_EQ(s.Write(data, 3), 0u);
    EXPECT_EQ(s.Memory()[0], 7);
    // The request for 2 is rounded up to one step, and the size of 10003 is cut down to the new
    // capacity.
    s.SetCapacity(2);
    EXPECT_EQ(s.Capacity(), 8192);
    EXPECT_EQ(s.Size(), 8192);
    s.Alloc(5);
    EXPECT_EQ(s.Size(), 5);
    EXPECT_EQ(s.GetPos(), 0);
    s.Clear();
    EXPECT_EQ(s.Capacity(), 0);
    EXPECT_EQ(s.Memory(), nullptr);
}

TEST(Streams, WriteAPadsToTheNextMultiple) {
    struct Case {
        int64_t pos;
        unsigned a;
        int64_t zeros;
    };
    // Padding brings the position up to a multiple of a before the data goes out: from 5 with a =
    // 4, three zeros lead to 8. With a of 1 or 0 there is nothing to pad.
    for (const Case& tc : {Case{5, 4, 3}, Case{8, 4, 0}, Case{7, 4, 1}, Case{7, 2, 1}, Case{6, 2, 0},
                           Case{3, 1, 0}, Case{3, 0, 0}}) {
        TxMemoryStream s;
        Bytes lead(static_cast<size_t>(tc.pos), 0xEE);
        ASSERT_EQ(s.Write(lead.data(), lead.size()), lead.size());
        const uint8_t data[2] = {1, 2};
        EXPECT_TRUE(s.WriteA(data, 2, tc.a));
        EXPECT_EQ(s.Size(), tc.pos + tc.zeros + 2) << tc.pos << " mod " << tc.a;
        EXPECT_EQ(s.Memory()[tc.pos + tc.zeros], 1);
    }
    TxMemoryStream s;
    try {
        (void)s.WriteA("x", 1, 5);
        FAIL();
    } catch (const EGlobalFailure& e) {
        EXPECT_STREQ(e.what(), "GF TxStream.WriteA  A(5) > MaxA(4)");
    }
    // The stream is still empty here. WriteA4 pads from 1 to 4 and adds one byte, which gives 5.
    s.SetPos(1);
    EXPECT_TRUE(s.WriteA4("x", 1));
    EXPECT_EQ(s.Size(), 5);
}

TEST(Streams, CopyFromStopsAtTheFirstShortTransfer) {
    Bytes bytes(200000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    TxCustomMemoryStream src = ViewOf(bytes);
    src.SetPos(123);
    TxMemoryStream all;
    // A count of 0 means the whole source from its beginning, so the position 123 set above has no
    // effect.
    EXPECT_EQ(all.CopyFrom(src, 0), bytes.size());
    EXPECT_EQ(BytesOf(all), bytes);

    src.SetPos(100);
    TxMemoryStream part;
    // With a count given, copying starts at the source's current position, here 100.
    EXPECT_EQ(part.CopyFrom(src, 70000), 70000u);
    EXPECT_EQ(part.Memory()[0], bytes[100]);

    src.SetPos(0);
    TFailingStream fullDisk(100000);
    // The target takes only half of the data, and the result is what arrived there, not what was
    // read.
    EXPECT_EQ(fullDisk.CopyFrom(src, 0), 100000u);

    src.SetPos(static_cast<int64_t>(bytes.size()) - 10);
    TxMemoryStream tail;
    EXPECT_EQ(tail.CopyFrom(src, 1000), 10u);
}

TEST(Streams, WriteLineEndsWithCrLfAndReportsShortWrites) {
    TxMemoryStream s;
    EXPECT_TRUE(s.WriteLine("ab"));
    EXPECT_EQ(BytesOf(s), (Bytes{'a', 'b', '\r', '\n'}));
    // Three bytes hold the text and the CR but not the LF. The call answers false here and does
    // not throw.
    TFailingStream full(3);
    EXPECT_FALSE(full.WriteLine("ab"));
}
