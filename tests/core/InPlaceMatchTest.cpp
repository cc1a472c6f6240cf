/*
 * Checks matching and cutting that work directly on the caller's text against simpler expected
 * behaviour. Regular expression results must stay readable after the subject is gone, wildcard
 * masks must agree with the expression built from them, and the view form of CutToken must give
 * the same pieces as the string form. The wildcard and token tests compare two routes to one
 * answer, so an error common to both would pass.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/Masks.h"
#include "core/text/RegExp.h"
#include "core/text/StrUtil.h"

TEST(PcreInPlace, MatchedTextOutlivesTheSubject) {
    TPcre re("(\\d+)-(x*)");
    EXPECT_GT(re.Exec(std::string("ab12-cd")), 0);
    // The subject was a temporary, gone by now.
    EXPECT_EQ(re.MatchStr(0), "12-");
    // Positions count from 1: in "ab12-cd" the empty second group lies after the dash, at 6. An
    // empty group still has a position.
    EXPECT_EQ(re.MatchStr(1), "12");
    EXPECT_EQ(re.MatchStr(2), "");
    EXPECT_EQ(re.MatchStart(2), 6);
    EXPECT_EQ(re.MatchLen(2), 0);

    TPcre empty("x*");
    // The search starts at the third character, and an empty match there is reported as success.
    EXPECT_GT(empty.ExecFrom(std::string("abc"), 3), 0);
    EXPECT_EQ(empty.MatchStr(0), "");
    EXPECT_EQ(empty.MatchStart(0), 3);

    const std::string text = "a1 b22 c333 d";
    std::vector<std::string> found;
    TPcre digits("\\d+");
    // MatchEnd is the position just past the match, so the next search resumes there. After "1" at
    // position 2 it is 3.
    for (int at = 1; digits.ExecFrom(text, at) > 0; at = digits.MatchEnd(0))
        found.push_back(digits.MatchStr(0));
    EXPECT_EQ(found, (std::vector<std::string>{"1", "22", "333"}));
}

TEST(PlainWildcards, MatchAsTheirExpressionDoes) {
    const char* masks[] = {"*",   "*.*",   "a?c",   "a*c", "*a*b*c*", "%%.pkt", "file%*", "~~x*",
                           "a~b", "a.b+c", "*.SU?", "ab*", "**",      "?",      "x*y*z",  "\xe4*"};
    const char* names[] = {"",     "a",   "abc",   "ABC",   "aXbYc",    "12.PKT", "file1.zip", "~x",
                           "~xyz", "a~b", "a.b+c", "axb+c", "00ff.su0", "xyzzy",  "XyZ",       "\xe4\xc4"};
    for (const char* mask : masks) {
        for (bool percent : {false, true}) {
            TPcre re("(?i)^" + WildcardPattern(mask, percent) + "$");
            for (const char* name : names) {
                // An empty match counts as no match, so mask "*" is expected to refuse an empty
                // name.
                const bool expected = re.Exec(name) > 0 && re.MatchLen(0) > 0;
                EXPECT_EQ(MatchWildcardEx(name, mask, percent), expected)
                    << "mask " << mask << ", name " << name << ", percent " << percent;
            }
        }
    }
    // A line end keeps the expression's own meaning of "$".
    EXPECT_EQ(MatchWildcard("abc\n", "abc"), true);
    // The final line end is tolerated above because "$" matches before it, but "?" does not stand
    // for a line end inside the text.
    EXPECT_EQ(MatchWildcard("a\nc", "a?c"), false);
}

TEST(CutTokenView, CutsAsTheStringFormDoes) {
    const std::pair<const char*, char> cases[] = {
        {"  a  b\tc ", ' '}, {"\t\t", ' '}, {"a,,b,", ','}, {"", ','},
        {" x ", ','},        {"one", ' '},  {"a  ", ' '},
    };
    for (auto [text, delim] : cases) {
        // Both forms consume their own copy or view of the text until it is empty, which also
        // shows that CutToken moves forward on runs of delimiters.
        std::string s = text;
        std::string_view v = text;
        std::vector<std::string> fromString, fromView;
        while (!s.empty()) fromString.push_back(CutToken(s, delim));
        while (!v.empty()) fromView.emplace_back(CutToken(v, delim));
        EXPECT_EQ(fromView, fromString) << "[" << text << "]";
    }
}
