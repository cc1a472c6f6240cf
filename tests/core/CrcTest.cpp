/*
 * Checks the CRC routines and the bit-reversal table against known results. The 16-bit and 32-bit
 * forms run over short texts, and the string and integer forms are tied back to the byte-wise
 * ones.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "core/io/Crc.h"

namespace {

struct CrcCase {
    std::string_view text;
    uint32_t expected;
};

} // namespace

TEST(Crc, Crc16BlockGivesXmodemChecks) {
    for (const CrcCase& c : {CrcCase{"EMSI_INQ", 0xC816}, CrcCase{"EMSI_ACK", 0xA490}, CrcCase{"abc", 0x9DD6},
                             CrcCase{"123456789", 0x31C3}})
        EXPECT_EQ(Crc16Block(c.text.data(), c.text.size()), c.expected) << c.text;
}

TEST(Crc, Crc32OfStrRunsOverTheLengthByteFirst) {
    EXPECT_EQ(Crc32OfStr("BND", 0xFFFFFFFF), 0xA05B31A1u);
    EXPECT_EQ(Crc32OfStr("IBN", 0xFFFFFFFFu), 0xE06E7852u);
    // An empty string still feeds its length byte, 0, into the CRC.
    EXPECT_EQ(Crc32OfStr("", 0x1234), UpdateCrc32(0, 0x1234));
}

TEST(Crc, InvertedBlocksGiveTheStandardChecks) {
    std::string_view check = "123456789";
    EXPECT_EQ(InvertLong(Crc32Block(check.data(), check.size(), 0xFFFFFFFF)), 0xCBF43926u);
    // CRC-16/X-25 is the reflected $8408 CRC from $FFFF, inverted afterwards.
    EXPECT_EQ(InvertWord(Crc16rBlock(check.data(), check.size())), 0x906E);
    // The integer goes in low byte first: 0x04030201 counts as 01 02 03 04.
    EXPECT_EQ(Crc32OfInt(0x04030201, 7), Crc32Block("\x01\x02\x03\x04", 4, 7));
}

TEST(Crc, BitReversalTableReversesEachByte) {
    EXPECT_EQ(BitReversalTable[0x01], 0x80);
    EXPECT_EQ(BitReversalTable[0x0F], 0xF0);
    EXPECT_EQ(BitReversalTable[0xA5], 0xA5);
    // Reversing twice must give back the index.
    for (size_t i = 0; i < 256; ++i) EXPECT_EQ(BitReversalTable[BitReversalTable[i]], i);
}
