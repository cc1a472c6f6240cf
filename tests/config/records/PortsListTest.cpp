/*
 * Runs ParsePortsList over blank-separated port texts and checks its verdict, the numbers it
 * returns and the word it blames.
 */
#include <gtest/gtest.h>

#include "config/records/PortsList.h"

namespace {

TEST(PortsListTest, OnlyPortNumbersOneTo65535Pass) {
    struct Case {
        const char* text;
        bool valid;
        std::vector<int32_t> ports;
        std::string bad;
    };
    // 4294967296 is 2 to the power of 32 and must not wrap round to a small number. A comma does
    // not separate, so "24554,24555" is one bad word.
    const Case cases[] = {
        {"", true, {}, ""},
        {"1", true, {1}, ""},
        {"65535", true, {65535}, ""},
        {" 24554  60179 ", true, {24554, 60179}, ""},
        {"0", false, {}, "0"},
        {"65536", false, {}, "65536"},
        {"70000", false, {}, "70000"},
        {"24554 4294967296", false, {}, "4294967296"},
        {"24554,24555", false, {}, "24554,24555"},
        {"23 binkp", false, {}, "binkp"},
        {"-1", false, {}, "-1"},
    };
    for (const Case& c : cases) {
        TIntArray ports;
        // The 7 put in beforehand must be gone after a successful parse.
        IntArrayAdd(ports, 7);
        std::string bad;
        EXPECT_EQ(ParsePortsList(&ports, c.text, &bad), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(ports.Items, c.ports) << c.text;
        }
        EXPECT_EQ(bad, c.bad) << c.text;
    }
    // Both outputs may be null when only the verdict matters.
    EXPECT_TRUE(ParsePortsList(nullptr, "24554", nullptr));
}

} // namespace
