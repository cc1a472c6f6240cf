/*
 * Checks the parsing of a command line held as one string, in which each argument is followed by a
 * blank and those with blanks are quoted. BuildCommandLine makes that form, and the other
 * functions read the start delay, the new switch, the ini path and general switches back out of
 * it. This is why the literal lines here end in a blank, and why one case feeds the builder's
 * result straight into ReadIniSwitch.
 */
#include <gtest/gtest.h>

#include "app/Cmdln.h"

TEST(Cmdln, BuildCommandLineQuotesArgumentsWithBlanks) {
    EXPECT_EQ(BuildCommandLine({}), "");
    EXPECT_EQ(BuildCommandLine({"-NEW"}), "-NEW ");
    // In a switch the quotes open after the colon, so the "-I:" prefix stays readable; a plain
    // word is quoted whole.
    EXPECT_EQ(BuildCommandLine({"-I:/home/a b/mailer.ini", "two words"}),
              "-I:\"/home/a b/mailer.ini\" \"two words\" ");
}

TEST(Cmdln, StartDelay) {
    // Digits count only when they touch the word: "DELAY 2000 " falls back to 5000, while "DELAY0
    // " is an explicit zero. A path that holds the letters does not end the search, so a later
    // DELAY100 still gives 100.
    struct Row {
        const char* line;
        int ms;
    } rows[] = {
        {"", 0},
        {"-NEW ", 0},
        {"DELAY ", 5000},
        {"delay2000 ", 2000},
        {"DELAY 2000 ", 5000},
        {"DELAY0 ", 0},
        {"DELAYabc ", 5000},
        {"DELAY-100 ", 5000},
        {"-NEW delay5000 ", 5000},
        // Inside another argument only digits may follow: a path that holds the letters does not
        // make a start wait.
        {"-Xdelay1500 ", 1500},
        {"xdelay200 ", 200},
        {"-I:/x/mydelay7 ", 7},
        {"-Xdelay1500x ", 0},
        {"-I:/home/delay/mailer.ini ", 0},
        {"-I:\"/a b/delay 7\" ", 0},
        {"-I:/home/delay/mailer.ini DELAY100 ", 100},
        {"-I:/home/delay/mailer.ini -Xdelay300 ", 300},
    };
    for (const Row& r : rows) EXPECT_EQ(StartDelayMs(r.line), r.ms) << r.line;
}

TEST(Cmdln, NewSwitchInAnyCaseButNotLonger) {
    EXPECT_TRUE(HasNewSwitch("-new "));
    EXPECT_TRUE(HasNewSwitch("DELAY -NeW "));
    EXPECT_FALSE(HasNewSwitch("-NEWER "));
    EXPECT_FALSE(HasNewSwitch("NEW "));
}

TEST(Cmdln, IniSwitchKeepsCaseAndBlanks) {
    auto file = [](std::string_view line) { return ReadIniSwitch(line, "/cwd").File; };
    EXPECT_EQ(file(""), "");
    EXPECT_EQ(file("-I:/Home/Mailer.ini "), "/Home/Mailer.ini");
    EXPECT_EQ(file("-new -i:\"/Home/My Dir/Mailer.ini\" "), "/Home/My Dir/Mailer.ini");
    EXPECT_EQ(file(BuildCommandLine({"DELAY", "-I:/a b/c.ini"})), "/a b/c.ini");
    EXPECT_EQ(file("-INFO -I:/x.ini "), "/x.ini");
}

TEST(Cmdln, RelativeIniSwitchIsMadeAbsoluteSoARestartFindsIt) {
    EXPECT_EQ(ReadIniSwitch("-I:mailer.ini ", "/home/me").File, "/home/me/mailer.ini");
    EXPECT_EQ(ReadIniSwitch("-I:\"sub dir/m.ini\" ", "/home/me").File, "/home/me/sub dir/m.ini");
    EXPECT_EQ(ReadIniSwitch("-I:/abs/m.ini ", "/home/me").File, "/abs/m.ini");
    // An empty value stays empty instead of turning into the current directory.
    EXPECT_EQ(ReadIniSwitch("-I: ", "/home/me").File, "");
}

TEST(Cmdln, OverLongIniSwitchIsRefusedNotCut) {
    // This path has 1 + 300 + 11 = 312 characters and is refused; the one below has 1 + 240 + 4 =
    // 245 and passes.
    std::string path = "/" + std::string(300, 'd') + "/mailer.ini";
    TIniSwitch sw = ReadIniSwitch("-I:" + path + " ", "/cwd");
    EXPECT_TRUE(sw.TooLong);
    EXPECT_EQ(sw.File, "");
    std::string fits = "/" + std::string(240, 'd') + ".ini";
    sw = ReadIniSwitch("-I:" + fits + " ", "/cwd");
    EXPECT_FALSE(sw.TooLong);
    EXPECT_EQ(sw.File, fits);
}

TEST(Cmdln, SwitchesAndWords) {
    std::string text = "a -x:\"p q\" \"-y z\" -w ";
    // Marking comes before counting, so that blanks inside quotes do not split words. "-y z" is
    // one of the four words but no switch, since it starts with a quote.
    EXPECT_TRUE(MarkQuotedBlanks(text));
    EXPECT_EQ(CountWords(text), 4);
    EXPECT_EQ(SwitchCount(text), 2);
    auto switches = ExtractSwitches(text);
    ASSERT_EQ(switches.size(), 2u);
    EXPECT_EQ(switches[0], "-x:\"p q\"");
    EXPECT_EQ(switches[1], "-w");
    std::string value;
    EXPECT_EQ(SwitchValue(switches[0], value), 0);
    EXPECT_EQ(value, "p q");
    EXPECT_EQ(SwitchValue("-w", value), 1);
    EXPECT_EQ(value, "");
    std::string unbalanced = "\"a b";
    EXPECT_FALSE(MarkQuotedBlanks(unbalanced));
    // The literal is in two pieces because a hex escape takes in every hex digit after it: "\x05b"
    // would be the single character 0x5B.
    EXPECT_EQ(UnquoteWord("\"a\x05"
                          "b\""),
              "a b");
}

TEST(Cmdln, AtMostTenSwitches) {
    std::string text;
    for (int i = 0; i < 12; ++i) text += "-s" + std::to_string(i) + " ";
    EXPECT_EQ(SwitchCount(text), 12);
    EXPECT_EQ(ExtractSwitches(text).size(), 10u);
}
