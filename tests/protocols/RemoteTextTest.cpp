#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "protocols/RemoteText.h"

namespace {

TEST(RemoteTextTest, ControlBytesAndDelAreEscaped) {
    const std::pair<std::string, std::string> cases[] = {
        {"Plain Mailer 1.0", "Plain Mailer 1.0"},
        {"evil\r\n2026 forged line", "evil\\x0D\\x0A2026 forged line"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x1b[2J\x7f", "\\x1B[2J\\x7F"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(EscapeRemoteText(in), out);
}

// Above 0x7F: well-formed UTF-8 stays as it is; C1 controls and every byte that is no part of a
// well-formed sequence are escaped, so that the log stays text.
TEST(RemoteTextTest, EightBitBytesStayOnlyAsWellFormedUtf8) {
    const std::pair<std::string, std::string> cases[] = {
        {"Станция \xE2\x82\xAC \xF0\x9F\x93\xA1", "Станция \xE2\x82\xAC \xF0\x9F\x93\xA1"},
        // cp866 "Тест": no UTF-8.
        {"\x92\xA5\xE1\xE2", "\\x92\\xA5\\xE1\\xE2"},
        // CSI as a C1 control, raw and encoded.
        {"a\x9B"
         "2Jb",
         "a\\x9B"
         "2Jb"},
        {"a\xC2\x9B"
         "2Jb",
         "a\\xC2\\x9B"
         "2Jb"},
        {"\xC2\xA0nbsp", "\xC2\xA0nbsp"},
        // Overlong, surrogate, past U+10FFFF, cut short at the end.
        {"\xC0\xAF", "\\xC0\\xAF"},
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"ok\xE2\x82", "ok\\xE2\\x82"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(EscapeRemoteText(in), out) << out;
}

// A peer that writes the four characters of an escape must not be shown as having sent the byte.
TEST(RemoteTextTest, ABackslashIsEscapedSoThatNoLiteralReadsAsAControlByte) {
    const std::pair<std::string, std::string> cases[] = {
        {"\\x0D", "\\x5Cx0D"},
        {"C:\\FIDO\\IN", "C:\\x5CFIDO\\x5CIN"},
        {"\\\r", "\\x5C\\x0D"},
        {"\\", "\\x5C"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(EscapeRemoteText(in), out) << in;

    const std::pair<std::string, std::string> distinct[] = {
        {"\r", "\\x0D"},
        {"\x7f", "\\x7F"},
        {std::string("\0", 1), "\\x00"},
        {"\\", "\\x5C"},
    };
    for (const auto& [control, literal] : distinct)
        EXPECT_NE(EscapeRemoteText(control), EscapeRemoteText(literal)) << literal;
}

} // namespace
