/*
 * Checks the conversions between Unix seconds, file times, calendar fields and packed DOS words,
 * and the texts made from them. Values that cannot be converted give 0 or a false result and are
 * not shifted to a neighbouring date. The fixed cases work in UTC, and only the mail date test
 * changes the time zone.
 */
#include <gtest/gtest.h>

#include "tests/support/ScopedTz.h"

#include <cstdlib>
#include <ctime>
#include <string>

#include "core/text/TimeText.h"
#include "core/text/TimeUtil.h"

TEST(TimeUtil, FileTimeOutsideThe31BitRangeGivesZero) {
    EXPECT_EQ(FileTimeToUnix(0), 0u);
    EXPECT_EQ(FileTimeToUnix(FileTimeUnixOffset - 1), 0u);
    // This 0 is a real result, the first Unix second, while the two above are times before it.
    EXPECT_EQ(FileTimeToUnix(FileTimeUnixOffset), 0u);
    EXPECT_EQ(FileTimeToUnix(UnixToFileTime(0x7FFFFFFF)), 0x7FFFFFFFu);
    // One second past the largest 31-bit value gives 0 and does not wrap or stick at the limit.
    EXPECT_EQ(FileTimeToUnix(UnixToFileTime(0x7FFFFFFF) + FileTimeUnitsPerSecond), 0u);
    // One unit short of the next full second, so the fraction is cut and not rounded.
    EXPECT_EQ(FileTimeToUnix(UnixToFileTime(1234567890) + 9999999), 1234567890u);
    EXPECT_EQ(FileTimeToMSecs(FileTimeUnitsPerSecond * 3), 3000u);
}

TEST(TimeUtil, SystemTimeRoundTripAndInvalidDates) {
    TSystemTime st = UnixToSysTime(951782400 + 3661); // 2000-02-29 01:01:01, a Tuesday
    EXPECT_EQ(st.Year, 2000);
    EXPECT_EQ(st.Month, 2);
    EXPECT_EQ(st.Day, 29);
    EXPECT_EQ(st.DayOfWeek, 2);
    EXPECT_EQ(st.Hour, 1);
    EXPECT_EQ(st.Minute, 1);
    EXPECT_EQ(st.Second, 1);
    EXPECT_EQ(SysTimeToUnix(st), 951782400u + 3661);
    // 29 February does not exist in 2001; the result is 0, not 1 March.
    st.Year = 2001;
    EXPECT_EQ(SysTimeToUnix(st), 0u);
}

TEST(TimeUtil, DosTimeWords) {
    struct Case {
        uint16_t date, time;
        bool ok;
        // A date word holds the years since 1980, the month and the day, and a time word the hour,
        // the minute and half the seconds. So 20 << 9 is the year 2000, and a 29 in the lowest
        // bits of the time is 58 seconds.
        uint32_t unix;
    } cases[] = {
        {(20 << 9) | (1 << 5) | 1, 0, true, 946684800},                             // 2000-01-01 00:00:00
        {(44 << 9) | (2 << 5) | 29, (23 << 11) | (59 << 5) | 29, true, 1709251198}, // 2024-02-29 23:59:58
        {(43 << 9) | (2 << 5) | 29, 0, false, 0},                                   // 2023 has no 29 February
        {(20 << 9) | (13 << 5) | 1, 0, false, 0},
        {(20 << 9) | (1 << 5) | 1, 24 << 11, false, 0},
    };
    for (const Case& c : cases) {
        uint32_t t = 0;
        EXPECT_EQ(DosTimeToUnix(c.date, c.time, t), c.ok) << c.date << " " << c.time;
        // An impossible date returns false but still fills in a usable time, the present one.
        if (c.ok)
            EXPECT_EQ(t, c.unix);
        else
            EXPECT_GT(t, 1600000000u); // the current time
    }
}

TEST(TimeUtil, EnglishNames) {
    EXPECT_EQ(MonthName3(1), "Jan");
    EXPECT_EQ(MonthName3(12), "Dec");
    EXPECT_EQ(MonthName3(13), "");
    // The two-letter names are not simply cut from the longer ones: July is Jl, which keeps it
    // apart from June.
    EXPECT_EQ(MonthName2(7), "Jl");
    EXPECT_EQ(DayName3(0), "Sun");
    EXPECT_EQ(DayName2(6), "Sa");
    // The count is in days and has 1 January 1970 as day 25569, so one day later is 25570.
    EXPECT_EQ(UnixToDateTime(86400), 25570.0);
}

TEST(TimeText, Formats) {
    EXPECT_EQ(UnixTimeStr(0), "01-Jan-1970 00:00:00");
    EXPECT_EQ(UnixTimeStr(1709251198), "29-Feb-2024 23:59:58");
    EXPECT_EQ(FormatUnixTime("yyyy:mm:dd hh:nn:ss", 1709251198), "2024:02:29 23:59:58");
    // Single letters print without a leading zero, quoted text is copied as it is, and mm directly
    // after the hour means minutes, here 59 and not 02.
    EXPECT_EQ(FormatUnixTime("d/m/yy h:mm 'at' dddd mmmm", 1709251198), "29/2/24 23:59 at Thursday February");
}

// Read back with the C library's parser: the text must name the present moment, whatever the zone.
TEST(TimeText, Rfc822NowNamesThePresentMoment) {
    struct Case {
        const char* tz;
        const char* zone;
        // The offset counts seconds west of UTC, so its sign is the reverse of the printed zone:
        // +0530 goes with -19800.
        int32_t offset;
    } cases[] = {{"UTC0", "+0000", 0},
                 {"XST-3", "+0300", -10800},
                 {"YST-5:30", "+0530", -19800},
                 {"ZST3:30", "-0330", 12600}};
    for (const Case& c : cases) {
        ScopedTz tz(c.tz);
        std::string text = Rfc822Now();
        SCOPED_TRACE(text);
        struct tm parsed {};
        const char* end = ::strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S %z", &parsed);
        ASSERT_NE(end, nullptr);
        // Nothing may follow the zone, so the parser must have used the whole text.
        EXPECT_EQ(*end, '\0');
        EXPECT_EQ(text.substr(text.size() - 5), c.zone);
        int64_t zone = parsed.tm_gmtoff; // timegm clears it
        // timegm takes the local fields as if they were UTC; subtracting the zone turns the result
        // into the true moment.
        int64_t named = static_cast<int64_t>(::timegm(&parsed)) - zone;
        int64_t now = static_cast<int64_t>(std::time(nullptr));
        EXPECT_LE(std::abs(named - now), 60);
        EXPECT_EQ(TimeZoneOffset.load(), c.offset);
        EXPECT_EQ(static_cast<int64_t>(UnixTimeLocal()) - static_cast<int64_t>(UnixTimeUtc()), -c.offset);
    }
}
