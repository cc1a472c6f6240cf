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
        {"\x80\xff cp866", "\x80\xff cp866"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(EscapeRemoteText(in), out);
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
