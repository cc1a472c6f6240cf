/*
 * Checks how cron texts become bit masks and how those masks are matched against a moment. Tables
 * of good and faulty texts go through ParseCronRec, and the faulty ones also through CronRecError
 * and IsValidCronRec, which have to agree with it. Later tests cover permanent records, matching
 * by weekday, lists of lines and the notice shown to the user.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ftn/CronRecord.h"
#include "tests/support/RecordingUi.h"

namespace {

// In these masks a set bit means the value is allowed. Minutes and hours count from 0, so bit 0 is
// minute 0. Days and months count from 1, so bit 0 is day 1 or January. Weekday bit 0 is Monday
// and bit 6 is Sunday, unlike TSystemTime, where Sunday is 0.
constexpr uint64_t AllMinutes = (uint64_t{1} << 60) - 1;
constexpr uint32_t AllHours = (1u << 24) - 1;
constexpr uint32_t AllDays = 0x7FFFFFFF;
constexpr uint16_t AllMonths = 0x0FFF;
constexpr uint8_t AllWeekdays = 0x7F;

TCronEntry Every() {
    return {AllMinutes, AllHours, AllDays, AllMonths, AllWeekdays};
}

TSystemTime Moment(uint16_t dayOfWeek, uint16_t hour, uint16_t minute) {
    TSystemTime t;
    t.Year = 2024;
    t.Month = 6;
    // Keeps date and weekday in step: 0 gives Sunday 2 June, 6 gives Saturday 8 June.
    t.Day = 2 + dayOfWeek; // 2 June 2024 was a Sunday
    t.DayOfWeek = dayOfWeek;
    t.Hour = hour;
    t.Minute = minute;
    return t;
}

} // namespace

TEST(CronRecord, GoodTextsTable) {
    struct Case {
        const char* text;
        std::vector<TCronEntry> entries;
    };
    // Each expected entry starts with every field open and narrows just the fields its text
    // restricts, since fields left out count as "*".
    TCronEntry minute0 = Every();
    minute0.Minutes = 1;
    TCronEntry office = Every();
    office.Minutes = 1 | 1ull << 15 | 1ull << 30 | 1ull << 45;
    office.Hours = 0x3FE00; // 9-17
    // Weekdays 1-5 are bits 0 to 4, which is 0x1F.
    office.Weekdays = 0x1F;
    TCronEntry night = Every();
    night.Minutes = 1;
    // The range 22-2 wraps past midnight: hours 22, 23, 0, 1 and 2.
    night.Hours = 1u << 22 | 1u << 23 | 1 | 2 | 4;
    TCronEntry sunday = Every();
    sunday.Minutes = 1;
    sunday.Hours = 1u << 8;
    sunday.Weekdays = 0x40;
    TCronEntry at8 = Every();
    at8.Minutes = 1;
    at8.Hours = 1u << 8;
    TCronEntry at2030 = Every();
    at2030.Minutes = 1ull << 30;
    at2030.Hours = 1u << 20;
    TCronEntry stepped = Every();
    // 50-5/5 wraps past the hour with the step kept: 50, 55, 0, 5. For days, 10/10 has no upper
    // end, so it runs on to the limit: 10, 20, 30. The month list 1,6,1 names January twice, which
    // sets the same bit again.
    stepped.Minutes = 1ull << 50 | 1ull << 55 | 1 | 1ull << 5;
    stepped.Days = 1u << 9 | 1u << 19 | 1u << 29;
    stepped.Months = 1 | 1u << 5;
    const Case cases[] = {
        {"0 * * * *", {minute0}}, {"*/15 9-17 * * 1-5", {office}},     {"0 22-2 * * *", {night}},
        {"0 8 * * 7", {sunday}},  {"0 8;30 20", {at8, at2030}},        {"0 8; ", {at8}},
        {"  0   8  ", {at8}},     {"50-5/5 * 10/10 1,6,1", {stepped}}, {"0 8 * * 7,7", {sunday}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts with text in it to show that a successful parse clears the message.
        std::string err = "stale";
        const std::unique_ptr<TCronRecord> rec = ParseCronRec(c.text, false, true, &err);
        ASSERT_TRUE(rec) << err;
        EXPECT_EQ(err, "");
        EXPECT_EQ(rec->Entries, c.entries);
        EXPECT_TRUE(rec->Utc);
        EXPECT_FALSE(rec->Permanent);
    }
}

TEST(CronRecord, FaultsTable) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "Cron value expected"},
        {" ; 0 8", "Cron value expected"},
        {"0 8;;0 9", "Cron value expected"},
        {"60 * * * *", "Value \"60\" is not in allowed range (0-59)"},
        {"0 24", "Value \"24\" is not in allowed range (0-23)"},
        {"0 0 0", "Value \"0\" is not in allowed range (1-31)"},
        {"0 0 * 13", "Value \"13\" is not in allowed range (1-12)"},
        {"0 0 * * 8", "Value \"8\" is not in allowed range (1-7)"},
        {"0 8 * * * x", "Unexpected sequence \"x\" encourented after end of the cron record"},
        {"x", "\"x\" is not a valid numeric value"},
        {"1,,2", "\"\" is not a valid numeric value"},
        {"1-", "\"\" is not a valid numeric value"},
        {"*,5", "\"*\" is not a valid numeric value"},
        {"*/", "\"\" is not a valid numeric value"},
        {"*/60", "Value \"60\" is not in allowed range (0-59)"},
        {"*/0", "Value \"0\" is not in allowed range (1-59)"},
        {"0 */0", "Value \"0\" is not in allowed range (1-23)"},
        {"0 0 */0", "Value \"0\" is not in allowed range (1-31)"},
        {"0\t8", "\"0\t8\" is not a valid numeric value"},
    };
    // The faulty texts must give the same message through both routes, and no record at all.
    for (const auto& [text, err] : cases) {
        SCOPED_TRACE(text);
        std::string got;
        EXPECT_FALSE(ParseCronRec(text, false, false, &got));
        EXPECT_EQ(got, err);
        EXPECT_EQ(CronRecError(text), err);
        EXPECT_FALSE(IsValidCronRec(text));
    }
}

TEST(CronRecord, StepZeroOnANumberOrRangeMeansNoStep) {
    const std::unique_ptr<TCronRecord> rec = ParseCronRec("5,10-12/0", false, false, nullptr);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->Entries[0].Minutes, 1ull << 5 | 1ull << 10 | 1ull << 11 | 1ull << 12);
}

TEST(CronRecord, PermanentAlwaysMatches) {
    // With the permanent flag set the text is not judged, so even garbage gives a record. It has
    // no entries, and Matches must not depend on them.
    const std::unique_ptr<TCronRecord> rec = ParseCronRec("garbage", true, false, nullptr);
    ASSERT_TRUE(rec);
    EXPECT_TRUE(rec->Permanent);
    EXPECT_TRUE(rec->Entries.empty());
    EXPECT_TRUE(rec->Matches(Moment(3, 4, 5)));
}

TEST(CronRecord, MatchingFollowsTheWeekdayTable) {
    // Weekday 7 in the text must meet DayOfWeek 0, while 1 is Monday in both. The two entries are
    // alternatives; one match is enough.
    const std::unique_ptr<TCronRecord> rec = ParseCronRec("0 8 * * 7;30 9 * * 1", false, false, nullptr);
    ASSERT_TRUE(rec);
    EXPECT_TRUE(rec->Matches(Moment(0, 8, 0)));
    for (uint16_t day = 1; day <= 6; ++day) EXPECT_FALSE(rec->Matches(Moment(day, 8, 0))) << day;
    EXPECT_TRUE(rec->Matches(Moment(1, 9, 30)));
    EXPECT_FALSE(rec->Matches(Moment(1, 9, 31)));
}

TEST(CronRecord, ListNamesTheFirstBadLine) {
    TStringColl lines;
    lines.SetFromArray({"0 8", "*/5", "0 25", "x"});
    int64_t lineNo = 0;
    std::string err;
    EXPECT_FALSE(ParseCronList(lines, &lineNo, &err));
    // Line numbers count from 1, and the first fault wins: "0 25" is reported and "x" after it is
    // not.
    EXPECT_EQ(lineNo, 3);
    EXPECT_EQ(err, "Value \"25\" is not in allowed range (0-23)");
    lines.SetFromArray({"0 8", "*/5"});
    const std::unique_ptr<TColl> coll = CronListFromStrings(lines);
    ASSERT_TRUE(coll);
    EXPECT_EQ(coll->Count(), 2);
    // A list with no lines is refused as well.
    EXPECT_FALSE(CheckCronList(TStringColl(), &lineNo, &err));
}

TEST(CronRecord, CheckShowsTheMessage) {
    TRecordingUi ui;
    EXPECT_TRUE(CheckCronRec("garbage", 0, true));
    EXPECT_TRUE(CheckCronRec("0 8", 0, false));
    // Of the three calls this one alone fails, so it must account for the single notice.
    EXPECT_FALSE(CheckCronRec("60", 0, false));
    EXPECT_EQ(ui.Notices, std::vector<std::string>{"Value \"60\" is not in allowed range (0-59)"});
}
