#include <gtest/gtest.h>

#include "app/Cmdln.h"

TEST(Cmdln, BuildCommandLineQuotesArgumentsWithBlanks) {
    EXPECT_EQ(BuildCommandLine({}), "");
    EXPECT_EQ(BuildCommandLine({"-NEW"}), "-NEW ");
    EXPECT_EQ(BuildCommandLine({"-I:/home/a b/mailer.ini", "two words"}), "-I:\"/home/a b/mailer.ini\" \"two words\" ");
}

TEST(Cmdln, StartDelay) {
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
        {"-I:/x/mydelay7 ", 7},
        {"-NEW delay5000 ", 5000},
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
    EXPECT_EQ(IniSwitchFile(""), "");
    EXPECT_EQ(IniSwitchFile("-I:/Home/Mailer.ini "), "/Home/Mailer.ini");
    EXPECT_EQ(IniSwitchFile("-new -i:\"/Home/My Dir/Mailer.ini\" "), "/Home/My Dir/Mailer.ini");
    EXPECT_EQ(IniSwitchFile(BuildCommandLine({"DELAY", "-I:/a b/c.ini"})), "/a b/c.ini");
    EXPECT_EQ(IniSwitchFile("-INFO -I:/x.ini "), "/x.ini");
}

TEST(Cmdln, SwitchesAndWords) {
    std::string text = "a -x:\"p q\" \"-y z\" -w ";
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
    EXPECT_EQ(UnquoteWord("\"a\x05" "b\""), "a b");
}

TEST(Cmdln, AtMostTenSwitches) {
    std::string text;
    for (int i = 0; i < 12; ++i) text += "-s" + std::to_string(i) + " ";
    EXPECT_EQ(SwitchCount(text), 12);
    EXPECT_EQ(ExtractSwitches(text).size(), 10u);
}
