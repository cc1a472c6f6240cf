/*
 * Table tests for two text helpers: one turns CP866 names into UTF-8, the other tells valid UTF-8
 * from other bytes.
 */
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

TEST(CodePages, Utf8IsToldFromOtherBytes) {
    // A lead byte without its continuation makes the text invalid, even at the very end. C0 AF
    // would decode to 2F, so accepting it would give "/" a second spelling. The long texts make
    // the check carry on past its first decoding step.
    const std::pair<std::string, bool> cases[] = {
        {"plain.zip", true},
        {"", true},
        {"\xd0\x9f\xd1\x80\xd0\xb8-caf\xc3\xa9.txt", true}, // "При-café"
        {"\xf0\x9f\x93\x81", true},                         // four bytes
        {"\x8f\xe0\xa8.txt", false},                        // "При" in CP866
        {"caf\xc3", false},                                 // cut inside a character
        {"\xc0\xaf", false},                                // overlong "/"
        {"\xed\xa0\x80", false},                            // a surrogate
        {std::string(3000, '\xa0'), false},                 // longer than one decoding step
        {std::string(1500, 'a') + "\xd0\x81", true},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(plat::IsValidUtf8(text), valid) << text.substr(0, 20);
}
