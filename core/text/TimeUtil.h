#pragma once
// The program's time: unsigned 32-bit Unix seconds, with its conversions and English names.
// Dates are built from our own tables, never from the C locale.

#include <atomic>
#include <cstdint>
#include <string_view>

// FILETIME: 100 ns units since 1601-01-01.
constexpr uint64_t FileTimeUnixOffset = 116444736000000000ull;
constexpr uint64_t FileTimeUnitsPerSecond = 10000000ull;

// 0 before 1970 and past 2038-01-19 (when the seconds do not fit in 31 bits).
uint32_t FileTimeToUnix(uint64_t ft);
uint64_t UnixToFileTime(uint32_t t);
uint64_t FileTimeToMSecs(uint64_t ft);

struct TSystemTime {
    uint16_t Year = 0;
    uint16_t Month = 0;
    uint16_t DayOfWeek = 0; // 0 Sunday
    uint16_t Day = 0;
    uint16_t Hour = 0;
    uint16_t Minute = 0;
    uint16_t Second = 0;
    uint16_t Milliseconds = 0;
};

// No zone conversion either way; an invalid date gives 0.
TSystemTime UnixToSysTime(uint32_t t);
uint32_t SysTimeToUnix(const TSystemTime& st);

// DOS date and time words, no zone conversion. On an invalid date or time t gets the current UTC
// time and the result is false.
bool DosTimeToUnix(uint16_t date, uint16_t time, uint32_t& t);

// The current local wall-clock time counted as Unix seconds.
uint32_t UnixTimeLocal();
uint32_t UnixTimeUtc();

// Days since 1899-12-30.
double UnixToDateTime(uint32_t t);

// English names: months 1..12, days 0 (Sunday) ..6; empty out of range.
std::string_view MonthName3(int month);
std::string_view MonthName2(int month);
std::string_view MonthNameLong(int month);
std::string_view DayName3(int day);
std::string_view DayName2(int day);
std::string_view DayNameLong(int day);

// UTC minus local time in seconds (positive west of Greenwich).
extern std::atomic<int32_t> TimeZoneOffset;
void UpdateTimeZoneOffset();
