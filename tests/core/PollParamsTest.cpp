/*
 * Covers the parameters of a poll, which are taken word by word from the front of one shared text:
 * number lists, a sleep time and an exit code. Each parser removes its word, so the order of calls
 * must follow the order of words. Three ways to report a fault are checked: an error string, an
 * exception and a notice on screen.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ftn/PollParams.h"
#include "core/text/GlobalFail.h"
#include "tests/support/RecordingUi.h"

TEST(PollParams, NumListTable) {
    struct Case {
        const char* text;
        int64_t value;
        bool has;
        const char* err;
    };
    // The list is read from left to right and ends at the first hit, so "1,x" finds 1 without
    // seeing the bad x, while "2,x" runs into it. A lone dot is an empty list.
    const Case cases[] = {
        {"1,3-5", 4, true, ""},
        {"1,3-5", 2, false, ""},
        {"1,3-5", 1, true, ""},
        {"5-3", 4, false, "Invalid range ordering (5-3)"},
        {".", 0, false, ""},
        {"0", 0, true, ""},
        {"1,x", 1, true, ""},
        {"2,x", 1, false, "\"x\" is not a valid numeric value"},
        {"1-", 1, false, "\"\" is not a valid numeric value"},
        {"0-2999999999", -1, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The extra word proves that exactly one word is consumed, even when it is faulty.
        std::string text = std::string(c.text) + " rest";
        std::string err;
        EXPECT_EQ(NumListHas(text, c.value, &err), c.has);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(text, "rest");
    }
}

TEST(PollParams, MissingNumListHoldsNothing) {
    std::string text = "  ";
    std::string err;
    EXPECT_FALSE(NumListHas(text, 0, &err));
    EXPECT_EQ(err, "");
}

TEST(PollParams, SleepAndExitCode) {
    std::string text = "5 7";
    // Minutes become milliseconds, 5 * 60000. Once the text is used up, the defaults are no limit
    // and exit code 1.
    EXPECT_EQ(ParsePollSleep(text, nullptr), 300000);
    EXPECT_EQ(ParsePollExitCode(text, nullptr), 7u);
    EXPECT_EQ(ParsePollSleep(text, nullptr), PollSleepNoLimit);
    EXPECT_EQ(ParsePollExitCode(text, nullptr), 1u);
    // 35791 minutes is the most that fits a signed 32-bit count of milliseconds; one more would be
    // 2147520000, above 2147483647.
    EXPECT_EQ(PollSleepMSecs("35791"), 2147460000);
    EXPECT_EQ(PollSleepMSecs(" 0 "), 0);
    EXPECT_EQ(PollTimeoutExitCode(""), 1u);
    std::string err;
    text = "35792";
    EXPECT_EQ(ParsePollSleep(text, &err), std::nullopt);
    EXPECT_EQ(err, "Value \"35792\" is not in allowed range (0-35791)");
    // 71583 * 60000 passes 2 to the 32nd, so a product in 32 bits would wrap to a small,
    // valid-looking number.
    text = "71583";
    EXPECT_EQ(ParsePollSleep(text, &err), std::nullopt);
    EXPECT_THROW(PollSleepMSecs("x"), EGlobalFailure);
    EXPECT_THROW(PollTimeoutExitCode("-1"), EGlobalFailure);
}

TEST(PollParams, OptionTextChecksShowTheirMessages) {
    TRecordingUi ui;
    // Four lists, then the sleep and the exit code, are consumed in turn until nothing is left.
    std::string text = "0 1,2 3-4 . 10 1";
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(CheckNumList(text, 0));
    EXPECT_TRUE(CheckPollSleep(text, 0));
    EXPECT_TRUE(CheckPollExitCode(text, 0));
    EXPECT_EQ(text, "");
    text = "4-2 x y";
    EXPECT_FALSE(CheckNumList(text, 0));
    EXPECT_FALSE(CheckPollSleep(text, 0));
    EXPECT_FALSE(CheckPollExitCode(text, 0));
    EXPECT_EQ(ui.Notices,
              (std::vector<std::string>{"Invalid range ordering (4-2)", "\"x\" is not a valid numeric value",
                                        "\"y\" is not a valid numeric value"}));
}
