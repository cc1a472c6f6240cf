#pragma once
// Text forms of the program's time, always with English names.

#include <cstdint>
#include <string>
#include <string_view>

// Date-time formatting by the pattern letters of our date formats: y (yy, yyyy), m (m, mm, mmm
// short name, mmmm long name; minutes right after an hour), d (d, dd, ddd, dddd), h, hh, n, nn,
// s, ss, z, zzz; text in single or double quotes and every other character stand for themselves.
std::string FormatUnixTime(std::string_view format, uint32_t t);

// "dd-mmm-yyyy hh:nn:ss".
std::string UnixTimeStr(uint32_t t);

// The present moment as "Ddd, DD Mmm YYYY hh:mm:ss +hhmm": local time with its offset from UTC.
// TimeZoneOffset is refreshed first.
std::string Rfc822Now();
