/*
 * Checks the INI text layer: TIniFile parses text, answers lookups, applies edits and gives the
 * text back through Text. Read tests feed one small text per rule and compare a single answer,
 * where no value and an empty value are different results. Write tests run an edit on a before
 * text and compare the result byte for byte, so comments, spacing, line ends and key spelling are
 * all part of what is checked.
 */
#include <gtest/gtest.h>

#include <functional>

#include "config/ini/IniFile.h"

namespace {

struct ReadCase {
    const char* name;
    std::string text;
    const char* section;
    const char* key;
    // nullopt means that no value was found; an empty string means a key with nothing after the
    // equals sign.
    std::optional<std::string> expected;
};

TEST(IniFileRead, PrivateProfileRules) {
    const std::string longValue(3000, 'a');
    // Lookup stops at the first section and first key of a name, so j in a second [A] is not
    // found. One pair of matching quotes is removed after trimming: ""q"" gives "q", and ' x '
    // keeps its inner blanks. A semicolon starts a comment only at the head of a line, and a value
    // is cut to 2047 characters.
    const ReadCase cases[] = {
        {"section and key ignore case", "[MAIN]\r\nUseSpace=1\r\n", "main", "USESPACE", "1"},
        {"first duplicate key wins", "[a]\nk=1\nK=2\n", "a", "k", "1"},
        {"first duplicate section wins", "[a]\nk=1\n[A]\nk=2\nj=3\n", "a", "k", "1"},
        {"keys of a later duplicate section are unseen", "[a]\nk=1\n[A]\nj=3\n", "a", "j", std::nullopt},
        {"names and values trimmed", "  [ a ]  \n\t k \t=  v  v \t\n", "a", "k", "v  v"},
        {"double quotes stripped once", "[a]\nk=\"\"q\"\"\n", "a", "k", "\"q\""},
        {"single quotes stripped", "[a]\nk= ' x ' \n", "a", "k", " x "},
        {"unbalanced quote kept", "[a]\nk=\"x\n", "a", "k", "\"x"},
        {"semicolon line is a comment", "[a]\n;k=1\n", "a", "k", std::nullopt},
        {"indented semicolon line is a comment", "[a]\n  ;k=1\n", "a", ";k", std::nullopt},
        {"hash line is a key", "[a]\n#k=1\n", "a", "#k", "1"},
        {"no inline comments", "[a]\nk=1 ; note\n", "a", "k", "1 ; note"},
        {"empty value is a value", "[a]\nk=\n", "a", "k", ""},
        {"line without '=' has no value", "[a]\nk\n", "a", "k", std::nullopt},
        {"key before any section unseen", "k=1\n[a]\n", "a", "k", std::nullopt},
        {"missing section", "[a]\nk=1\n", "b", "k", std::nullopt},
        {"value cut at 2047", "[a]\nk=" + longValue + "\n", "a", "k", longValue.substr(0, 2047)},
        {"byte order mark skipped", "\xEF\xBB\xBF[a]\nk=1\n", "a", "k", "1"},
        {"lone CR ends a line", "[a]\rk=1\rj=2", "a", "j", "2"},
        {"text after ] ignored", "[a] ; first\nk=1\n", "a", "k", "1"},
    };
    for (const ReadCase& c : cases) EXPECT_EQ(TIniFile(c.text).Read(c.section, c.key), c.expected) << c.name;
}

TEST(IniFileRead, IntegerForms) {
    // Decimal values must fit a signed 32-bit number. A $ value may use all 32 bits and wraps, so
    // $FFFFFFFF is -1, while $100000000 needs 33 bits and is rejected. A minus may stand before $
    // but not before 0x.
    const std::pair<const char*, std::optional<int32_t>> cases[] = {
        {"10", 10},
        {"-5", -5},
        {"+7", 7},
        {"$1F", 31},
        {"$a0dfe0", 0xA0DFE0},
        {"0x10", 16},
        {"0X1f", 31},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"$100000000", std::nullopt},
        {"0x", std::nullopt},
        {"$", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {"12a", std::nullopt},
        {"1.5", std::nullopt},
        {"0x-1", std::nullopt},
        {"-0x10", std::nullopt},
        {"x10", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(ParseIniInteger(text), expected) << text;

    TIniFile ini("[a]\nbad=xyz\nhex=0x10\nempty=\n");
    // A missing, empty or unreadable value gives the default alike.
    EXPECT_EQ(ini.ReadInteger("a", "bad", 7), 7);
    EXPECT_EQ(ini.ReadInteger("a", "hex", 7), 16);
    EXPECT_EQ(ini.ReadInteger("a", "empty", 7), 7);
    EXPECT_EQ(ini.ReadInteger("a", "missing", 7), 7);
    EXPECT_TRUE(TIniFile("[a]\nb=2\n").ReadBool("a", "b", false));
    EXPECT_FALSE(TIniFile("[a]\nb=0\n").ReadBool("a", "b", true));
}

struct WriteCase {
    const char* name;
    std::string before;
    std::function<void(TIniFile&)> change;
    std::string after;
};

TEST(IniFileWrite, KeepsLayout) {
    // Inserted lines end in CRLF even in an LF file, while existing lines keep their own ends. A
    // missing key goes after the section's last key, so z=3 lands above the comment about [b]. A
    // missing section goes to the end, behind a blank line unless the file is empty, and an
    // unfinished last line is ended first. CR and LF in a value each become a blank, so a value
    // cannot open a section of its own.
    const WriteCase cases[] = {
        {"value replaced in its own line, spacing and line end kept", "[a]\nk =  old\r\nj=1\n",
         [](TIniFile& f) { f.WriteString("a", "k", "new"); }, "[a]\nk =  new\r\nj=1\n"},
        {"found without regard to case, the user's spelling kept", "[MAIN]\nUSESPACE=0\n",
         [](TIniFile& f) { f.WriteBool("Main", "UseSpace", true); }, "[MAIN]\nUSESPACE=1\n"},
        {"an equal value leaves the line alone", "[a]\nk = 'v'   \n",
         [](TIniFile& f) { f.WriteString("a", "k", "v"); }, "[a]\nk = 'v'   \n"},
        {"only the first duplicate is updated", "[a]\nk=1\nk=2\n",
         [](TIniFile& f) { f.WriteInteger("a", "k", 3); }, "[a]\nk=3\nk=2\n"},
        {"missing key after the section's last key", "[a]\nx=1\n; about b\n\n[b]\ny=2\n",
         [](TIniFile& f) { f.WriteString("a", "z", "3"); }, "[a]\nx=1\nz=3\r\n; about b\n\n[b]\ny=2\n"},
        {"missing key in a section without keys", "[a]\n[b]\n",
         [](TIniFile& f) { f.WriteString("a", "z", "3"); }, "[a]\nz=3\r\n[b]\n"},
        {"missing section at the end, last line ended", "[a]\nx=1",
         [](TIniFile& f) { f.WriteString("c", "k", "v"); }, "[a]\nx=1\r\n\r\n[c]\r\nk=v\r\n"},
        {"first section of an empty file", "", [](TIniFile& f) { f.WriteString("c", "k", "v"); },
         "[c]\r\nk=v\r\n"},
        {"key without '=' gets its value", "[a]\nk \n", [](TIniFile& f) { f.WriteString("a", "k", "1"); },
         "[a]\nk=1\n"},
        {"value that reading would change is quoted", "[a]\n",
         [](TIniFile& f) {
             // Reading would trim the blank and strip the single quotes, so both values get an
             // outer pair of double quotes.
             f.WriteString("a", "blank", " x");
             f.WriteString("a", "quoted", "'y'");
         },
         "[a]\nblank=\" x\"\r\nquoted=\"'y'\"\r\n"},
        {"line breaks cannot split the line", "[a]\n",
         [](TIniFile& f) { f.WriteString("a", "k", "1\r\n[b]"); }, "[a]\nk=1  [b]\r\n"},
        {"erased section goes whole, every copy of it", "[a]\nx=1\n;c\n\n[b]\ny=2\n[A]\nz=3\n",
         [](TIniFile& f) { f.EraseSection("a"); }, "[b]\ny=2\n"},
        {"replaced section stays in its place", "[x]\r\n[ExtApps]\r\n; tools\r\nApp01=a|b\r\n\r\n[y]\r\n",
         [](TIniFile& f) {
             // Changed entries replace the whole body including its comment, but the blank line
             // before the next header stays.
             f.ReplaceSection("ExtApps", {{"App01", "c|d"}, {"App02", "e|f"}});
         },
         "[x]\r\n[ExtApps]\r\nApp01=c|d\r\nApp02=e|f\r\n\r\n[y]\r\n"},
        {"replacing with the same entries changes nothing", "[ExtApps]\n; tools\nApp01 = a|b\n",
         [](TIniFile& f) {
             f.ReplaceSection("ExtApps", {{"App01", "a|b"}});
         },
         "[ExtApps]\n; tools\nApp01 = a|b\n"},
        {"replacing with nothing erases", "[ExtApps]\nApp01=a|b\n[y]\n",
         [](TIniFile& f) { f.ReplaceSection("ExtApps", {}); }, "[y]\n"},
        {"byte order mark and comments survive", "\xEF\xBB\xBF; head\n[a]\nk=1\n",
         [](TIniFile& f) { f.WriteString("a", "k", "2"); }, "\xEF\xBB\xBF; head\n[a]\nk=2\n"},
    };
    for (const WriteCase& c : cases) {
        TIniFile ini(c.before);
        c.change(ini);
        EXPECT_EQ(ini.Text(), c.after) << c.name;
        // An edit that leaves the text as it was must not mark it modified.
        EXPECT_EQ(ini.Modified(), c.before != c.after) << c.name;
    }
}

TEST(IniFileWrite, WrittenValuesReadBack) {
    TIniFile ini;
    const std::string values[] = {"plain", " lead", "trail ", "\"q\"", "'s'", "", "a=b", ";x"};
    for (size_t i = 0; i < std::size(values); ++i) ini.WriteString("s", "k" + std::to_string(i), values[i]);
    // Read from the text alone, so nothing kept in the first object can help.
    TIniFile reread(ini.Text());
    for (size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(reread.Read("s", "k" + std::to_string(i)), values[i]) << values[i];
}

TEST(IniFileRead, SectionKeysInFileOrderWithoutDuplicates) {
    TIniFile ini("[ExtApps]\nb=1\n;c=2\na=3\nB=4\nnovalue\n[other]\nx=1\n");
    // B repeats b without regard to case and is dropped, ;c is a comment, and novalue counts
    // although it has no equals sign.
    EXPECT_EQ(ini.SectionKeys("extapps"), (std::vector<std::string>{"b", "a", "novalue"}));
    EXPECT_TRUE(ini.SectionKeys("none").empty());
}

} // namespace
