/*
 * Runs plat::MatchesWindowsMask over a table of names and masks and prints the pair when the
 * answer differs from the row's.
 */
#include <gtest/gtest.h>

#include "platform/DirectoryCalls.h"

// A name with no dot still matches "*.*", "?" needs a character to stand on ("ac" fails "a?c"),
// and letter case does not count.
TEST(WindowsMask, Rules) {
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    } cases[] = {
        {"noext", "*.*", true},
        {"a.b.c", "*.*", true},
        {"ABC.PKT", "*.pkt", true},
        {"abc.pk", "*.pkt", false},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"abbc", "a*c", true},
        {"abcd", "a*c", false},
        {"00010002.flo", "????????.?lo", true},
        {"x.su0", "*.su?", true},
        {"a", "", false},
        {"", "*", true},
        {"aaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*c", false},
        {"file.tar.gz", "*.gz", true},
        {"mask", "MASK", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::MatchesWindowsMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}
