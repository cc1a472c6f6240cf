/*
 * Pins down the edge cases of the small text helpers: padding, trimming, cutting and replacing,
 * tests on strings, words picked by delimiter sets, and paths with either separator. Several
 * helpers look alike but treat long, empty or out-of-range input differently, and the expected
 * values here record those differences. Inputs and results are plain literals, and no test depends
 * on another.
 */
#include <gtest/gtest.h>

#include "core/text/GlobalFail.h"
#include "core/text/PathUtil.h"
#include "core/text/StrUtil.h"
#include "core/text/Words.h"

TEST(StrUtil, PaddingAndTrimming) {
    EXPECT_EQ(AddLeftSpaces("ab", 5), "   ab");
    EXPECT_EQ(AddLeftSpaces("abcdef", 3), "abcdef");
    EXPECT_EQ(AddRightSpaces("ab", 4), "ab  ");
    // Right padding also cuts to the width, while left padding returns a longer text unchanged. A
    // negative width throws.
    EXPECT_EQ(AddRightSpaces("abcdef", 3), "abc");
    EXPECT_THROW(AddRightSpaces("x", -1), EGlobalFailure);
    EXPECT_EQ(TrimBlanks(" \t a b \t"), "a b");
    // Only spaces and tabs count as blanks here; line ends stay.
    EXPECT_EQ(TrimBlanks("\r\na\n"), "\r\na\n");
    EXPECT_EQ(TrimLeadingBlanks("  a "), "a ");
    EXPECT_EQ(TrimTrailingBlanks("  a "), "  a");
}

TEST(StrUtil, StripLeadingZerosKeepsTheLastCharacter) {
    // Spaces and zeros may mix at the front and line ends go from the back, so " 0 12\r\n" becomes
    // "12". Text made only of such characters keeps its last one: "0000" gives "0".
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"000123", "123"}, {"0000", "0"}, {" 0 12\r\n", "12"}, {"", ""},
                 {"\n", "\n"},      {"0", "0"},    {"100", "100"}};
    for (const Case& c : cases) EXPECT_EQ(StripLeadingZeros(c.in), c.out) << c.in;
}

TEST(StrUtil, CutTokenAndReplace) {
    std::string s = "  one two  ";
    // Leading delimiters are skipped and the rest is trimmed as well, so s is left as "two"
    // without blanks.
    EXPECT_EQ(CutToken(s, ' '), "one");
    EXPECT_EQ(s, "two");
    EXPECT_EQ(CutToken(s, ' '), "two");
    EXPECT_EQ(s, "");
    s = "a,b";
    EXPECT_EQ(CutToken(s, ','), "a");
    EXPECT_EQ(s, "b");

    s = "aaa";
    EXPECT_TRUE(ReplaceAll(s, "a", "aa")); // inserted text is not searched again
    EXPECT_EQ(s, "aaaaaa");
    s = "x%Name% and %name%";
    EXPECT_TRUE(ReplaceAllCI(s, "%NAME%", "v"));
    EXPECT_EQ(s, "xv and v");
    EXPECT_FALSE(ReplaceAll(s, "zz", "y"));
    s = "abab";
    // The search starts past the first match, so only the second "ab" is replaced.
    EXPECT_TRUE(ReplaceFrom(s, "ab", "X", 2, false));
    EXPECT_EQ(s, "abX");
}

TEST(StrUtil, Tests) {
    EXPECT_TRUE(IsAllDigits("0123"));
    EXPECT_FALSE(IsAllDigits(""));
    EXPECT_FALSE(IsAllDigits("12a"));
    EXPECT_TRUE(IsQuoted("\"a\""));
    // One quote can't serve as both the opening and the closing one.
    EXPECT_FALSE(IsQuoted("\""));
    EXPECT_TRUE(HasWildcards("a~b"));
    EXPECT_FALSE(HasWildcards("a%b"));
    // The suffix is the first argument, and its case has to match.
    EXPECT_TRUE(StrEndsWith(".PKT", "A.PKT"));
    EXPECT_FALSE(StrEndsWith(".PKT", "a.pkt"));
    // The prefix is given in capitals and the text may be in either case.
    EXPECT_TRUE(HasUpperPrefix("CONNECT", "connect 33600"));
    EXPECT_EQ(RemoveChars("a-b c", "- "), "abc");
    // Positions count from 1, so 3 starts at c; a start past the end gives an empty string.
    EXPECT_EQ(CopyFromIndex("abcdef", 3), "cdef");
    EXPECT_EQ(CopyFromIndex("abc", 9), "");
    EXPECT_EQ(RightStr("abcdef", 2), "ef");
    char buf[8] = {'a', 'b', '\r', 'c', 0, 'x', 'y', 'z'};
    // Stops at the zero byte or at the given size, whichever comes first; the variant below also
    // stops at its terminator.
    EXPECT_EQ(BufToStr(buf, 8), "ab\rc");
    EXPECT_EQ(BufToStrTerm(buf, 8, '\r'), "ab");
    EXPECT_EQ(BufToStr(buf, 3), "ab\r");
    // Half the length, rounded down, goes before the dash: 5 / 2 = 2. Empty text gives the dash
    // alone.
    EXPECT_EQ(InsertMiddleDash("12345"), "12-345");
    EXPECT_EQ(InsertMiddleDash(""), "-");
}

TEST(Words, ExtractByDelimiterSet) {
    TCharSet blank = StrToCharSet(" ");
    std::string text = "  a  bb ";
    // Words are numbered from 1; number 0 and numbers past the last word give an empty string.
    EXPECT_EQ(ExtractWord(2, text, blank), "bb");
    EXPECT_EQ(ExtractWord(1, text, blank), "a");
    EXPECT_EQ(ExtractWord(3, text, blank), "");
    EXPECT_EQ(ExtractWord(0, text, blank), "");
    EXPECT_EQ(WordCount(text, blank), 2u);
    // A run of delimiters separates once, so ";;" adds no empty word.
    EXPECT_EQ(WordCount("a,b;;c", StrToCharSet(",;")), 3u);
    EXPECT_EQ(WordCount("", blank), 0u);
}

TEST(PathUtil, JoinsAndSplitsWithEitherSeparator) {
    EXPECT_EQ(MakeFullPath("/var/fido", "a.pkt"), "/var/fido/a.pkt");
    EXPECT_EQ(MakeFullPath("/var/fido/", "a.pkt"), "/var/fido/a.pkt");
    // Either separator at the end is accepted and none is added after it. An empty directory adds
    // none either, as that would make the path absolute.
    EXPECT_EQ(MakeFullPath("in\\", "a"), "in\\a");
    EXPECT_EQ(MakeFullPath("", "a"), "a");
    EXPECT_EQ(ResolvePath("/home", "/etc/x"), "/etc/x");
    // A leading separator of either kind or a drive letter makes a path absolute, and the base is
    // then ignored.
    EXPECT_EQ(ResolvePath("/home", "\\etc\\x"), "\\etc\\x");
    EXPECT_EQ(ResolvePath("/home", "C:\\FIDO"), "C:\\FIDO");
    EXPECT_EQ(ResolvePath("/home", "fido/out"), "/home/fido/out");
    EXPECT_EQ(StripBackslash("/var/"), "/var");
    // The root keeps its separator, since without it the path would be empty.
    EXPECT_EQ(StripBackslash("/"), "/");
    EXPECT_EQ(StripBackslash("a\\"), "a");
    struct Case {
        const char* path;
        const char* dir;
        const char* name;
        const char* ext;
    } cases[] = {
        {"/var/out/00010002.flo", "/var/out/", "00010002", ".flo"},
        {"dir.d/name", "dir.d/", "name", ""},
        {"in\\sub.x\\file.tar.gz", "in\\sub.x\\", "file.tar", ".gz"},
        {"plain", "", "plain", ""},
        {"/", "/", "", ""},
        {".hidden", "", "", ".hidden"},
    };
    for (const Case& c : cases) {
        std::string dir, name, ext;
        // The directory keeps its last separator and the extension its dot, so the three parts
        // joined give the path again. Only the last dot after the last separator starts an
        // extension: "dir.d/name" has none, and ".hidden" is all extension.
        SplitPath(c.path, dir, name, ext);
        EXPECT_EQ(dir, c.dir) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(ext, c.ext) << c.path;
    }
}
