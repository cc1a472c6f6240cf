/*
 * Checks that a command line is split into arguments by the Windows quoting rules, with no shell
 * expansion, and that joining is the inverse of splitting.
 */
#include <gtest/gtest.h>

#include "platform/CommandLine.h"

using plat::JoinCommandLine;
using plat::SplitCommandLine;
using Args = std::vector<std::string>;

TEST(CommandLine, SplitsByWindowsRules) {
    struct Case {
        const char* line;
        Args args;
    } cases[] = {
        {"", {}},
        {" \t ", {}},
        {"prog", {"prog"}},
        {"  prog   a\tb  ", {"prog", "a", "b"}},
        {"\"/opt/my tools/x\" arg", {"/opt/my tools/x", "arg"}},
        {"prog\\\"x y", {"prog\\\"x", "y"}},
        {"prog \"a b\" c", {"prog", "a b", "c"}},
        {"prog a\"b c\"d", {"prog", "ab cd"}},
        {"prog a\\b c:\\dir\\", {"prog", "a\\b", "c:\\dir\\"}},
        {"prog a\\\\\"b c\"", {"prog", "a\\b c"}},
        {"prog a\\\\\\\"b", {"prog", "a\\\"b"}},
        {"prog \"a\"\"b\"", {"prog", "a\"b"}},
        {"prog \"\" x", {"prog", "", "x"}},
        {"prog \"open to the end", {"prog", "open to the end"}},
        {"prog $HOME;rm `x` |y", {"prog", "$HOME;rm", "`x`", "|y"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

TEST(CommandLine, JoinedArgumentsSplitBackUnchanged) {
    // Covers what needs quoting: blanks, an empty argument, inner quotes and a trailing backslash.
    Args args{"/opt/a b/prog", "plain",  "with blank",      "",
              "quote\"inside", "tail\\", "back\\\\\"slash", "x\\ y"};
    EXPECT_EQ(SplitCommandLine(JoinCommandLine(args)), args);
    // A program name keeps a quote that stands inside it, as the split read it.
    for (const Args& named : {Args{"a\"b", "c"}, Args{"", "x"}, Args{"tab\tname"}})
        EXPECT_EQ(SplitCommandLine(JoinCommandLine(named)), named) << named[0];
}
