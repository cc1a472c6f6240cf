/*
 * Pins the conversions between numbers and text, and the hex escaping of strings, mostly through
 * tables of input and expected result. Formatting is checked for padding, cutting and rounding,
 * and parsing for the largest values taken and for the value that stands for failure, which
 * differs between parsers. The escape tests end in a round trip, so escaping and unescaping have
 * to agree on which characters are encoded.
 */
#include <gtest/gtest.h>

#include "core/text/Escapes.h"
#include "core/text/NumUtil.h"

TEST(NumUtil, FixedWidthTexts) {
    // The fixed-width forms cut from the left and keep the low digits, so 0x1AB loses its 1.
    EXPECT_EQ(HexStr2(0x1AB), "AB");
    EXPECT_EQ(HexStr3(0xFABC), "ABC");
    EXPECT_EQ(HexStr4(0x1F), "001F");
    EXPECT_EQ(HexStr8(0xDEADBEEF), "DEADBEEF");
    EXPECT_EQ(HexStr(0), "0");
    EXPECT_EQ(HexStr(0xABC), "ABC");
    // Base 32 uses 0-9 and then A-V: 0x3FF is 31 * 32 + 31, hence two V digits.
    EXPECT_EQ(Base32Str2(0x3FF), "VV");
    EXPECT_EQ(Base32Str3(32 * 32 + 31), "10V");
    EXPECT_EQ(OctalStr12(8), "000000000010");
    // The full 32-bit range needs eleven octal digits, so the twelfth is always a leading zero.
    EXPECT_EQ(OctalStr12(0xFFFFFFFF), "037777777777");
    EXPECT_EQ(DwordToStr(4294967295u), "4294967295");
    EXPECT_EQ(DwordToStrPad(42, 5), "00042");
    // Unlike the hex forms, a number too long for its width keeps its leading digits: 123456 in
    // three places is 123.
    EXPECT_EQ(DwordToStrPad(123456, 3), "123");
}

TEST(NumUtil, OctalAcceptsElevenDigitsThatFit) {
    // Zero is both a valid result and the answer to bad input. 37777777777 is the largest value
    // that fits; 40000000000 would be 2 to the 32nd and gives 0. A trailing blank is accepted, a
    // trailing letter is not.
    struct Case {
        const char* in;
        uint32_t out;
    } cases[] = {
        {"17", 15},
        {"000017", 15},
        {"0", 0},
        {"8", 0},
        {"12345670123", 01234567012u * 8 + 3}, // eleven digits: Unix times since 2004
        {"37777777777", 0xFFFFFFFFu},
        {"40000000000", 0},
        {"123456701234", 0},
        {"17 ", 15},
        {"1x", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(OctalToInt(c.in), c.out) << c.in;
}

TEST(NumUtil, GroupedDecimalsAndSizes) {
    EXPECT_EQ(IntToStrSep(1234567), "1,234,567");
    EXPECT_EQ(IntToStrSep(-1234), "-1,234");
    EXPECT_EQ(IntToStrSep(-123), "-123");
    EXPECT_EQ(IntToStrSep(0), "0");
    EXPECT_EQ(IntToStrSep(100000), "100,000");
    // Units step by 1000, so 1536 is 1.5K. The unit is chosen before rounding, which is why
    // 999999999 prints as 1000.0M and not as 1.0G.
    struct Case {
        int64_t n;
        const char* text;
    } sizes[] = {{999, "999b"},          {0, "0b"},
                 {1536, "1.5K"},         {2500000, "2.5M"},
                 {999999999, "1000.0M"}, {1000000000, "1.0G"},
                 {5368709120, "5.4G"},   {1000, "1.0K"}};
    for (const Case& c : sizes) EXPECT_EQ(SizeToStr(c.n), c.text) << c.n;
}

TEST(NumUtil, Parsers) {
    // Leading zeros do not count towards the length, so the thirteen characters of 0000000000123
    // still parse.
    struct Dec {
        const char* in;
        uint32_t out;
    } decs[] = {{"4294967295", InvalidDec}, {"2999999999", 2999999999u},
                {"0000000000123", 123},     {"12a", InvalidDec},
                {"", InvalidDec},           {"7", 7},
                {"x", InvalidDec},          {"3000000000", InvalidDec},
                {"1999999999", 1999999999}, {"0999999999", 999999999},
                {"4294967296", InvalidDec}, {"00004294967294", 4294967294u}};
    for (const Dec& c : decs) EXPECT_EQ(DecToInt(c.in), c.out) << c.in;
    // Eight significant digits are the most that can fit, and again leading zeros are free:
    // 000000000FF is 255, while 123456789 fails with -1.
    struct Hex {
        const char* in;
        int32_t out;
    } hexes[] = {{"000000000FF", 255}, {"123456789", -1},       {"", -1}, {"0", 0}, {"ff", 255},
                 {"1g", -1},           {"7FFFFFFF", 0x7FFFFFFF}};
    for (const Hex& c : hexes) EXPECT_EQ(HexToInt(c.in), c.out) << c.in;
    // Letters are accepted in both cases, and W is the first one past the digit range. 1V is 32 +
    // 31 = 63.
    struct B32 {
        const char* in;
        int32_t out;
    } b32s[] = {{"v", 31}, {"10", 32}, {"", -1}, {"W", -1}, {"123456789", -1}, {"1V", 63}};
    for (const B32& c : b32s) EXPECT_EQ(Base32ToInt(c.in), c.out) << c.in;
}

TEST(NumUtil, BitsAndScaling) {
    EXPECT_EQ(BitLength(0), 0);
    EXPECT_EQ(BitLength(1), 1);
    EXPECT_EQ(BitLength(0x80000000), 32);
    uint32_t pos = 1024, total = 4096;
    // Both numbers are reduced by the same factor until the total fits in 7 bits, so the ratio of
    // one to four must survive; 16 of 64 would be such a pair.
    ScaleToBits(pos, total, 7);
    EXPECT_LT(total, 128u);
    EXPECT_EQ(pos * 4, total);
    int32_t a = 1, b = 2;
    LockedExchange(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(MaxSigned(-1, 1), 1);
    EXPECT_EQ(MinUnsigned(1, 0xFFFFFFFF), 1u);
}

TEST(Escapes, UnescapeRules) {
    // One broken escape fails the whole string and leaves it untouched: "%25%" keeps its valid
    // first escape undecoded because of the lone percent at the end.
    struct Case {
        const char* in;
        char esc;
        bool ok;
        const char* out;
    } cases[] = {
        {"%0d%0A", '%', true, "\r\n"}, {"a%2", '%', false, "a%2"},    {"a%", '%', false, "a%"},
        {"%zz", '%', false, "%zz"},    {"plain", '%', true, "plain"}, {"%25%", '%', false, "%25%"},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        EXPECT_EQ(UnescapeHex(s, c.esc), c.ok) << c.in;
        EXPECT_EQ(s, c.out) << c.in;
    }
    // The backslash form takes two hex digits with or without an x in front, in either case.
    struct Back {
        const char* in;
        bool ok;
        const char* out;
    } backs[] = {{"a\\20b", true, "a b"},
                 {"\\x41\\X42\\43", true, "ABC"},
                 {"\\x4", false, "\\x4"},
                 {"\\xzz", false, "\\xzz"},
                 {"\\5C", true, "\\"}};
    for (const Back& c : backs) {
        std::string s = c.in;
        EXPECT_EQ(UnescapeBackslash(s), c.ok) << c.in;
        EXPECT_EQ(s, c.out) << c.in;
    }
}

TEST(Escapes, EscapeRules) {
    EXPECT_EQ(EscapePercent("a b%", " "), "a%20b%25");
    EXPECT_EQ(EscapeBackslash("a b\\\r"), "a\\20b\\5C\\0D");
    EXPECT_EQ(EscapeHex("x;y", ";", '#'), "x#3By");
    EXPECT_EQ(EscapeHex("a\"b c;d", " ;\"", '\\'), "a\\22b\\20c\\3Bd") << "each of several specials";
    // The explicit length of 7 covers a control byte, blanks, the escape character itself and a
    // byte above 127. The percent sign has to be encoded though it is not in the list of specials,
    // or the text could not be decoded again.
    std::string round = EscapePercent(std::string("\x01 ok %\xFF", 7), " ");
    EXPECT_TRUE(UnescapePercent(round));
    EXPECT_EQ(round, std::string("\x01 ok %\xFF", 7));
}
