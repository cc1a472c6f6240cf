/*
 * Exercises the reading of a single restriction line and the rules on what it may contain.
 * ParseRestrictLine splits the text at blanks and gives each piece a kind, while
 * ValidRestrictEntry judges a whole line for one scope and collects the error texts.
 */
#include <gtest/gtest.h>

#include "config/rules/Restrict.h"

namespace {

// A phone prefix suits Dialup and EventAtom but not Daemon. 1234567 has no dash and is therefore
// taken for an IP address, which both scopes refuse; Dialup puts a hint about the missing dash in
// front of that error. One "!" negates a flag, two make the item unrecognized.
TEST(RestrictTest, EntriesAreCheckedPerScope) {
    using S = TRestrictionScope;
    struct Case {
        std::string line;
        S scope;
        bool valid;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"", S::Daemon, true, {}},
        {"2:5020/1 2:50*/* CM", S::Daemon, true, {}},
        {"7-095 CM", S::Dialup, true, {}},
        {"7-095", S::EventAtom, true, {}},
        {"7-095", S::Daemon, false, {"'Phone number 7-095 ocured in TCP/IP restriction"}},
        {"1234567",
         S::Dialup,
         false,
         {"\"1234567\" is not a valid 'phone prefix. Valid 'phone prefix must contain at least one dash "
          "character, e.g. \"123-4567\"",
          "Dotted-decimal IP address 1234567 is not allowed in restriction"}},
        {"1234567", S::Daemon, false, {"Dotted-decimal IP address 1234567 is not allowed in restriction"}},
        {"\"host.example\"",
         S::Dialup,
         false,
         {"Internet host domain name \"host.example\" is not allowed in restriction"}},
        {"CM 7--095", S::Dialup, false, {"Unrecognized item - \"7--095\""}},
        {"!CM 2:5020/*", S::Dialup, true, {}},
        {"!CM", S::Daemon, true, {}},
        {"!!CM", S::Dialup, false, {"Unrecognized item - \"!!CM\""}},
    };
    for (const Case& c : cases) {
        TStringColl errors;
        EXPECT_EQ(ValidRestrictEntry(c.line, &errors, c.scope), c.valid) << c.line;
        std::vector<std::string> got;
        for (int64_t i = 0; i < errors.Count(); ++i) got.push_back(errors.StringAt(i));
        EXPECT_EQ(got, c.errors) << c.line;
    }
}

// Blanks around and between items are skipped, and a phone prefix keeps only its digits, so +7-095
// becomes 7095. A blank line and an unreadable one both give no items; for the latter, bad holds
// just the offending piece.
TEST(RestrictTest, LinesParseIntoItems) {
    std::string bad;
    auto items = ParseRestrictLine(" 2:5020/1  +7-095 CM ", &bad);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 3u);
    EXPECT_EQ((*items)[0].Typ, TNodeItemKind::Address);
    EXPECT_EQ((*items)[0].Addr, (TFidoAddress{2, 5020, 1, 0}));
    EXPECT_EQ((*items)[1].Typ, TNodeItemKind::Phone);
    EXPECT_EQ((*items)[1].Text, "7095");
    EXPECT_EQ((*items)[2].Text, "CM");
    EXPECT_FALSE(ParseRestrictLine("   ", &bad));
    EXPECT_FALSE(ParseRestrictLine("CM 1+2-3", &bad));
    EXPECT_EQ(bad, "1+2-3");
}

} // namespace
