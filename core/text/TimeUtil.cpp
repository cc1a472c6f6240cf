/*
 * Converts between Unix seconds, FILETIME counts, DOS words and broken-down calendar fields, and
 * supplies English month and day names. Calendar arithmetic is left to std::chrono; the
 * conversions into Unix seconds end in ClampUnix, so a moment outside 0 to 2147483647 comes out as
 * 0. The shared state is TimeZoneOffset, which stays 0 until UpdateTimeZoneOffset or another
 * writer sets it.
 */
#include "core/text/TimeUtil.h"

#include <chrono>

#include "platform/LocalTime.h"

namespace {

using namespace std::chrono;

constexpr std::string_view monthNames3[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::string_view monthNamesLong[] = {"January",   "February", "March",    "April",
                                               "May",       "June",     "July",     "August",
                                               "September", "October",  "November", "December"};
constexpr std::string_view monthNames2 = "JnFbMrApMyJnJlAgSpOcNvDc";
constexpr std::string_view dayNames3[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::string_view dayNamesLong[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                             "Thursday", "Friday", "Saturday"};
constexpr std::string_view dayNames2 = "SuMoTuWeThFrSa";

constexpr int64_t MaxUnixSeconds = 0x7FFFFFFF;

// Out of range means 0, not the nearest limit, so callers cannot tell it from the first second of
// 1970.
uint32_t ClampUnix(int64_t seconds) {
    return seconds < 0 || seconds > MaxUnixSeconds ? 0 : uint32_t(seconds);
}

int64_t NowSeconds() {
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

std::atomic<int32_t> TimeZoneOffset{0};

uint32_t FileTimeToUnix(uint64_t ft) {
    // Unsigned subtraction would wrap for earlier times, so they are turned away first.
    if (ft < FileTimeUnixOffset) return 0;
    return ClampUnix(static_cast<int64_t>((ft - FileTimeUnixOffset) / FileTimeUnitsPerSecond));
}

uint64_t UnixToFileTime(uint32_t t) {
    return uint64_t(t) * FileTimeUnitsPerSecond + FileTimeUnixOffset;
}

uint64_t FileTimeToMSecs(uint64_t ft) {
    return ft / 10000;
}

// Takes the full unsigned range, beyond the limit of ClampUnix. For t = 90061, day 1 and rest 3661
// give Friday 2 January 1970, 01:01:01.
TSystemTime UnixToSysTime(uint32_t t) {
    sys_days day{days{t / 86400}};
    year_month_day ymd{day};
    uint32_t rest = t % 86400;
    TSystemTime st;
    st.Year = static_cast<uint16_t>(int(ymd.year()));
    st.Month = static_cast<uint16_t>(unsigned(ymd.month()));
    st.Day = static_cast<uint16_t>(unsigned(ymd.day()));
    st.DayOfWeek = static_cast<uint16_t>(weekday{day}.c_encoding());
    st.Hour = static_cast<uint16_t>(rest / 3600);
    st.Minute = static_cast<uint16_t>(rest / 60 % 60);
    st.Second = static_cast<uint16_t>(rest % 60);
    return st;
}

uint32_t SysTimeToUnix(const TSystemTime& st) {
    year_month_day ymd{year{st.Year}, month{st.Month}, day{st.Day}};
    // ok() refuses dates such as 30 February, which would otherwise be converted to some other
    // day. DayOfWeek and Milliseconds are not read.
    if (!ymd.ok() || st.Hour > 23 || st.Minute > 59 || st.Second > 59) return 0;
    int64_t daysSinceEpoch = sys_days{ymd}.time_since_epoch().count();
    return ClampUnix(daysSinceEpoch * 86400 + st.Hour * 3600 + st.Minute * 60 + st.Second);
}

bool DosTimeToUnix(uint16_t date, uint16_t time, uint32_t& t) {
    TSystemTime st;
    // Date 23073 splits into 45, 1 and 1, so 1 January 2025. Seconds are stored halved, so the
    // field values 30 and 31 give 60 and 62 and fail the check below.
    st.Year = static_cast<uint16_t>(1980 + (date >> 9));
    st.Month = (date >> 5) & 15;
    st.Day = date & 31;
    st.Hour = time >> 11;
    st.Minute = (time >> 5) & 63;
    st.Second = static_cast<uint16_t>((time & 31) * 2);
    year_month_day ymd{year{st.Year}, month{st.Month}, day{st.Day}};
    if (!ymd.ok() || st.Hour > 23 || st.Minute > 59 || st.Second > 59) {
        t = UnixTimeUtc();
        return false;
    }
    // A valid date past the 31-bit limit still counts as success, with t = 0.
    t = SysTimeToUnix(st);
    return true;
}

uint32_t UnixTimeLocal() {
    int64_t now = NowSeconds();
    return ClampUnix(now + plat::LocalUtcOffset(now));
}

uint32_t UnixTimeUtc() {
    return ClampUnix(NowSeconds());
}

double UnixToDateTime(uint32_t t) {
    return t / 86400.0 + 25569;
}

std::string_view MonthName3(int month) {
    return month >= 1 && month <= 12 ? monthNames3[month - 1] : "";
}
std::string_view MonthNameLong(int month) {
    return month >= 1 && month <= 12 ? monthNamesLong[month - 1] : "";
}
std::string_view MonthName2(int month) {
    // The names lie back to back, two letters each: month 3 starts at (3 - 1) * 2 = 4 and reads
    // "Mr".
    return month >= 1 && month <= 12 ? monthNames2.substr(static_cast<size_t>(month - 1) * 2, 2) : "";
}
std::string_view DayName3(int day) {
    return day >= 0 && day <= 6 ? dayNames3[day] : "";
}
std::string_view DayNameLong(int day) {
    return day >= 0 && day <= 6 ? dayNamesLong[day] : "";
}
std::string_view DayName2(int day) {
    return day >= 0 && day <= 6 ? dayNames2.substr(static_cast<size_t>(day) * 2, 2) : "";
}

void UpdateTimeZoneOffset() {
    TimeZoneOffset = -plat::LocalUtcOffset(NowSeconds());
}
