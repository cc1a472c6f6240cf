/*
 * Compares binkp command frames byte for byte: two header bytes, the command byte, the text and a
 * closing NUL.
 */
#include "lines/BinkpCommand.h"

#include <gtest/gtest.h>

TEST(BinkpCommand, BusyAnswerHasHeaderCommandTextAndNul) {
    const std::string text = "Too many servers are running";
    // The length 0x1E is 30: the command byte, 28 characters and the NUL.
    std::string expected = {'\x80', '\x1E', '\x08'};
    expected += text;
    expected.push_back('\0');
    EXPECT_EQ(MakeBinkpCommand(TBinkpCmd::M_BSY, text), expected);
}

TEST(BinkpCommand, EmptyAndLongestArguments) {
    EXPECT_EQ(MakeBinkpCommand(TBinkpCmd::M_NUL, ""), std::string("\x80\x02\x00\x00", 4));
    const std::string frame = MakeBinkpCommand(TBinkpCmd::M_ERR, std::string(40000, 'x'));
    // 40000 characters are cut to fit the 15-bit length.
    ASSERT_EQ(frame.size(), 2u + 0x7FFF);
    EXPECT_EQ(static_cast<unsigned char>(frame[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(frame[1]), 0xFF);
    EXPECT_EQ(frame.back(), '\0');
}
