/*
 * Checks the regular expression wrapper, the cache of compiled patterns on top of it, and the file
 * name masks that can embed raw expressions. The wrapper tests fix how positions, group counts and
 * errors are reported; the cache tests fix sharing, the size limit and the life of a pattern held
 * outside. The mask tests cover plain wildcards first and then sections opened by a tilde,
 * including masks that contain the bytes used as internal marks.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/text/Masks.h"
#include "core/text/RegExp.h"

TEST(Pcre, MatchPositionsCountInTheWholeString) {
    TPcre re("b+");
    EXPECT_EQ(re.Exec("abbc"), 1);
    // Positions count from 1 and the end is one past the match: bb in "abbc" starts at 2 and ends
    // at 4, so the length is simply the difference.
    EXPECT_EQ(re.MatchStart(0), 2);
    EXPECT_EQ(re.MatchEnd(0), 4);
    EXPECT_EQ(re.MatchLen(0), 2);
    EXPECT_EQ(re.MatchStr(0), "bb");
    EXPECT_EQ(re.ExecFrom("abbcbbb", 4), 1);
    EXPECT_EQ(re.MatchStart(0), 5);
    EXPECT_EQ(re.MatchEnd(0), 8);
    EXPECT_EQ(re.MatchStr(0), "bbb");
    // A group that does not exist reads as start 1 and end 0, not as an error.
    EXPECT_EQ(re.MatchStart(1), 1);
    EXPECT_EQ(re.MatchEnd(1), 0);
    EXPECT_EQ(re.MatchLen(-1), 0);
    EXPECT_LT(re.Exec("xyz"), 0);
    EXPECT_EQ(re.MatchStr(0), "");
    EXPECT_LT(re.ExecFrom("abb", 9), 0);
}

TEST(Pcre, GroupCountComesFromTheCompiledPattern) {
    struct Case {
        // The count includes the whole match, so a pattern without groups gives 1. Parentheses
        // that are escaped, inside a character class or between \Q and \E add nothing, nor do
        // non-capturing groups.
        const char* pattern;
        int groups;
    } cases[] = {{"a", 1},      {"(a)(b)", 3},        {"(?:a)(b)", 2},  {"\\((a)", 2},
                 {"[(](a)", 2}, {"(?<n>a)(?i:b)", 2}, {"\\Q(\\E(x)", 2}};
    for (const Case& c : cases) EXPECT_EQ(TPcre(c.pattern).GroupCount(), c.groups) << c.pattern;
    TPcre re("(a)|(b)");
    // The result covers groups up to the last one that matched, so 3 comes back though group 1
    // took no part and reads as empty.
    EXPECT_EQ(re.Exec("b"), 3);
    EXPECT_EQ(re.MatchStr(1), "");
    EXPECT_EQ(re.MatchStr(2), "b");
}

TEST(Pcre, CompileErrorIsRaisedOnExec) {
    // Construction does not throw on a bad pattern; it records the text and a position counted
    // from 1, here just past the three characters.
    TPcre re("(ab");
    EXPECT_FALSE(re.Compiled());
    EXPECT_FALSE(re.ErrorText().empty());
    EXPECT_EQ(re.ErrorPos(), 4);
    try {
        re.Exec("ab");
        FAIL();
    } catch (const ERegExpError& e) {
        EXPECT_EQ(std::string(e.what()), "Regexp is wrong: " + re.ErrorText());
    }
}

TEST(Pcre, OptionsMapOneToOneAndUnknownEscapesAreLiteralWithoutExtra) {
    // A default-constructed object holds back compilation, so the options can be set before the
    // pattern is compiled with them.
    TPcre held;
    EXPECT_TRUE(held.HoldCompile);
    held.Options = PcreCaseless | PcreMultiLine;
    held.HoldCompile = false;
    held.SetPattern("^OK$");
    EXPECT_GT(held.Exec("AT\r\nok\nx"), 0);
    // The start of the subject no longer counts as a line start, so the first ok is passed over
    // and the match begins at 4, after the line break.
    held.ExecOptions = PcreNotBol;
    EXPECT_GT(held.Exec("ok\nok"), 0);
    EXPECT_EQ(held.MatchStart(0), 4);

    TPcre lax("CONNECT\\ \\g");
    EXPECT_TRUE(lax.Compiled()) << lax.ErrorText();
    TPcre lenient("RING\\y");
    EXPECT_TRUE(lenient.Compiled());
    EXPECT_GT(lenient.Exec("RINGy"), 0);
    TPcre strict("RING\\y", PcreExtra);
    EXPECT_FALSE(strict.Compiled());
}

TEST(Pcre, CatastrophicBacktrackingIsNoMatch) {
    TPcre re("^(a+)+$");
    // The nested repeats can split forty letters in exponentially many ways, all of which fail at
    // the final b.
    std::string subject(40, 'a');
    subject += 'b';
    // A result of its own, so that a caller can tell a hostile pattern from a plain miss.
    EXPECT_LT(re.Exec(subject), -1);
    EXPECT_EQ(re.MatchLen(0), 0);
    EXPECT_EQ(re.Exec("b"), -1);
    // Giving up leaves the object usable for later subjects.
    EXPECT_GT(re.Exec("aaaa"), 0);
}

TEST(RegExpCache, SameTextGivesTheSameCompiledPatternAndTheCacheIsBounded) {
    // Just the address is kept for comparison; the inner scopes let go of the locked pattern
    // before the same text is requested again.
    TPcre* first;
    {
        TLockedRegExp a = AcquireRegExp("^x(\\d+)$");
        first = &*a;
        EXPECT_GT(a->Exec("x12"), 0);
    }
    std::shared_ptr<TPcre> held;
    {
        TLockedRegExp b = AcquireRegExp("^x(\\d+)$");
        EXPECT_EQ(&*b, first);
        // The shared pointer keeps the pattern alive on its own once the loop below has filled the
        // cache with twice as many texts as it may hold.
        held = b.Shared();
    }
    for (size_t i = 0; i < RegExpCacheLimit * 2; ++i) {
        TLockedRegExp r = AcquireRegExp("outside" + std::to_string(i));
        EXPECT_GT(r->Exec("outside" + std::to_string(i)), 0);
    }
    EXPECT_LE(RegExpCacheSize(), RegExpCacheLimit);
    // Held by us all along: still alive and usable.
    held->Lock();
    EXPECT_GT(held->Exec("x7"), 0);
    EXPECT_EQ(held->MatchStr(1), "7");
    held->Unlock();
    TLockedRegExp bad = AcquireRegExp("([");
    EXPECT_FALSE(bad->Compiled());
}

TEST(Masks, WindowsWildcardsAndThePercentRule) {
    // The percent sign stands for one digit only when that rule is switched on, and is an ordinary
    // character otherwise. An empty name matches nothing, not even *. Dots, plus signs and
    // parentheses are literal, and the mask has to cover the whole name regardless of case.
    struct Case {
        const char* s;
        const char* mask;
        bool plain;
        bool percent;
    } cases[] = {
        {"abc.pkt", "*.PKT", true, true},
        {"abc", "a?c", true, true},
        {"abbc", "a?c", false, false},
        {"a1", "a%", false, true},
        {"a%", "a%", true, false},
        {"", "*", false, false},
        {"x", "*", true, true},
        {"0001ff00.su0", "*.su?", true, true},
        {"a.b+c", "a.b+c", true, true},
        {"axb+c", "a.b+c", false, false},
        {"a(b", "a(b", true, true},
        {"ABC.TXT", "abc.txt", true, true},
        {"abc.txtx", "abc.txt", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchWildcard(c.s, c.mask), c.plain) << c.s << " " << c.mask;
        EXPECT_EQ(MatchWildcardEx(c.s, c.mask, true), c.percent) << c.s << " " << c.mask;
    }
}

TEST(Masks, TildeSectionsAreRawExpressions) {
    // The character after the tilde is the delimiter. The section between is stored as hex digits,
    // b+ as 622B, so that its characters are not mistaken for wildcards.
    EXPECT_EQ(EncodeTildeSections("a~/b+/c"), std::string("a\x03") + "622B" + "\x03" + "c");
    // A doubled tilde becomes a mark of its own. The literal is split because \x04b would be read
    // as one hex escape.
    EXPECT_EQ(EncodeTildeSections("a~~b"), "a\x04"
                                           "b");
    EXPECT_EQ(EncodeTildeSections("plain*"), "plain*");
    EXPECT_TRUE(MatchWildcard("abbbc", "a~/b+/c"));
    EXPECT_FALSE(MatchWildcard("ac", "a~/b+/c"));
    // Another delimiter, here an exclamation mark, works the same way.
    EXPECT_TRUE(MatchWildcard("file12.zip", "file~!(1|2)+!.zip"));
    EXPECT_TRUE(MatchWildcard("a~b", "a~~b"));
    EXPECT_FALSE(MatchWildcard("axb", "a~~b"));
    EXPECT_TRUE(MatchWildcard("a~b", "a~b"));   // no closing delimiter: the tilde is literal
    EXPECT_FALSE(MatchWildcard("abc", "~/(/")); // does not compile: no match
    // A hostile section from a file request gives up instead of running for ever.
    EXPECT_FALSE(MatchWildcard(std::string(40, 'a') + "b", "~/(a+)+$/"));
}

TEST(Masks, BytesEqualToTheSectionMarksAreCharactersOfTheName) {
    // The encoding holds the marks in band; the pattern must not read a mask's own bytes as them.
    EXPECT_TRUE(MatchWildcard("~\x04", "~~\x04"));
    EXPECT_FALSE(MatchWildcard("~~", "~~\x04"));
    // The leading marks and zz are plain text here, and just the final ~/b/ is a raw section.
    EXPECT_TRUE(MatchWildcard("\x03zz\x03"
                              "b",
                              "\x03zz\x03~/b/"));
}
