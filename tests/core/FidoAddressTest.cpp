/*
 * Pins down how address text is parsed, split, compared, printed and streamed. ParseFidoAddr takes
 * complete numeric addresses only, while SplitFidoAddr leaves the four parts as text so that masks
 * can pass. Printing and the stream form are each run back through their reader to show that no
 * part is lost.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/ftn/FidoAddress.h"
#include "core/io/MemStreams.h"

namespace {

struct ParseCase {
    const char* text;
    std::optional<TFidoAddress> expected;
};

} // namespace

TEST(FidoAddress, ParseTable) {
    // Parts run from 0 to 65535 and may have leading zeros; a missing point is 0, and the domain
    // after @ is dropped. Blanks around the address are not trimmed, so a list has to be cut into
    // words first.
    const ParseCase cases[] = {
        {"2:5020/1", TFidoAddress{2, 5020, 1, 0}},
        {"2:5020/1.0", TFidoAddress{2, 5020, 1, 0}},
        {"2:5020/1.3", TFidoAddress{2, 5020, 1, 3}},
        {"2:5020/1@fidonet", TFidoAddress{2, 5020, 1, 0}},
        {"2:5020/1.7@fido.net", TFidoAddress{2, 5020, 1, 7}},
        {"65535:65535/65535.65535", TFidoAddress{65535, 65535, 65535, 65535}},
        {"0:0/0", TFidoAddress{0, 0, 0, 0}},
        {"00002:05020/0001", TFidoAddress{2, 5020, 1, 0}},
        {"65536:1/1", std::nullopt},
        {"2:5020/", std::nullopt},
        {"2:5020/1.", std::nullopt},
        {"2:5020", std::nullopt},
        {"2:5020/1.2.3", std::nullopt},
        {" 2:5020/1", std::nullopt},
        {"2:5020/1 ", std::nullopt},
        {"2:50a0/1", std::nullopt},
        {"2:5020/*", std::nullopt},
        {":5020/1", std::nullopt},
        {"2/5020:1", std::nullopt},
        {"", std::nullopt},
        {"@fidonet", std::nullopt},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseFidoAddr(c.text), c.expected);
        EXPECT_EQ(IsFidoAddr(c.text), c.expected.has_value());
    }
}

TEST(FidoAddress, ParseMsgNamesTheTextOnlyWhenAsked) {
    // The preset text shows that success leaves err alone, so a caller must look at the result and
    // not at err.
    std::string err = "untouched";
    EXPECT_TRUE(ParseFidoAddrMsg("2:5020/1", &err));
    EXPECT_EQ(err, "untouched");
    EXPECT_FALSE(ParseFidoAddrMsg("2:5020/x", &err));
    EXPECT_EQ(err, "\"2:5020/x\" is not a valid FTN address");
    EXPECT_FALSE(ParseFidoAddrMsg("2:5020/x", nullptr));
}

TEST(FidoAddress, PrintsAndParsesBack) {
    const TFidoAddress addrs[] = {
        {2, 5020, 1, 0}, {2, 5020, 1, 3}, {0, 0, 0, 0}, {65535, 65535, 65535, 65535}};
    for (const TFidoAddress& a : addrs) EXPECT_EQ(ParseFidoAddr(FidoAddrStr(a)), a);
    EXPECT_EQ(FidoAddrStr({2, 5020, 1, 0}), "2:5020/1");
    EXPECT_EQ(FidoAddrStr({2, 5020, 1, 3}), "2:5020/1.3");
}

TEST(FidoAddress, CompareTakesTheFirstUnequalPart) {
    EXPECT_EQ(CompareFidoAddr({2, 5020, 1, 0}, {2, 5020, 1, 0}), 0);
    EXPECT_EQ(CompareFidoAddr({1, 9999, 9, 9}, {2, 1, 1, 1}), -1);
    // The result is more than a sign: it is the difference of the first unequal parts, here 10 - 1
    // = 9, and the points no longer count.
    EXPECT_EQ(CompareFidoAddr({2, 5020, 10, 0}, {2, 5020, 1, 5}), 9);
    EXPECT_EQ(CompareFidoAddr({2, 5020, 1, 0}, {2, 5020, 1, 3}), -3);
    // The true difference, -4294967295, does not fit 32 bits and would wrap to 1, so a plain
    // 32-bit subtraction would give the wrong sign.
    EXPECT_LT(CompareFidoAddr({INT32_MIN, 0, 0, 0}, {INT32_MAX, 0, 0, 0}), 0);
    EXPECT_GT(CompareFidoAddr({INT32_MAX, 0, 0, 0}, {-1, 0, 0, 0}), 0);
}

TEST(FidoAddress, SplitsMasksWithWildcardsAndSections) {
    Ta4s p;
    ASSERT_TRUE(SplitFidoAddr("2:5020/*", p, true));
    EXPECT_EQ(p, (Ta4s{"2", "5020", "*", "*"}));
    // A wildcard in the net makes the missing point a wildcard too, although the node is exact;
    // without a wildcard it becomes 0.
    ASSERT_TRUE(SplitFidoAddr("2:*/1", p, true));
    EXPECT_EQ(p[3], "*");
    ASSERT_TRUE(SplitFidoAddr("2:5020/1", p, true));
    EXPECT_EQ(p[3], "0");
    ASSERT_TRUE(SplitFidoAddr("2:50*/1.*", p, true));
    EXPECT_EQ(p, (Ta4s{"2", "50*", "1", "*"}));
    // A star may only end a part: 50* passes above, 5*0 and ** do not.
    EXPECT_FALSE(SplitFidoAddr("2:5*0/1", p, true));
    EXPECT_FALSE(SplitFidoAddr("2:**/1", p, true));
    EXPECT_FALSE(SplitFidoAddr("2:5020/*", p, false));
    EXPECT_FALSE(SplitFidoAddr("2:5020/1?", p, true));
    // The literal is cut after \x03 because the escape would otherwise take in the digits 41 as
    // well. A section between two \x03 marks is refused here, but accepted by SplitFidoAddrEx with
    // its last argument true.
    EXPECT_FALSE(SplitFidoAddr("2:5020/\x03"
                               "41\x03",
                               p, true));
    ASSERT_TRUE(SplitFidoAddrEx("2:5020/\x03"
                                "41\x03",
                                p, true, true));
    EXPECT_EQ(p[3], "*");
    EXPECT_FALSE(SplitFidoAddrEx("2:5020/*\x03"
                                 "41\x03",
                                 p, true, true));
}

TEST(FidoAddress, StreamFormIsFourVarints) {
    TxMemoryStream s;
    WriteFidoAddr(s, {2, 5020, 1, 300});
    const std::vector<uint8_t> expected{0x02, 0xA7, 0x1C, 0x01, 0x82, 0x2C};
    ASSERT_EQ(s.Size(), static_cast<int64_t>(expected.size()));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), s.Memory()));
    s.SetPos(0);
    EXPECT_EQ(ReadFidoAddr(s), (TFidoAddress{2, 5020, 1, 300}));
}
