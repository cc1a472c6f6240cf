#include <gtest/gtest.h>

#include "platform/CodePages.h"

TEST(CodePages, OemNamesBecomeUtf8) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain.zip", "plain.zip"},
        {"", ""},
        {"\x8f\xe0\xa8\xa2\xa5\xe2.txt", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82.txt"}, // "Привет"
        {"\xf0", "\xd0\x81"},                                                                     // "Ё"
    };
    for (const auto& [oem, utf8] : cases) EXPECT_EQ(plat::OemToAnsi(oem), utf8) << oem;
}
