/*
 * Turns Unix seconds into text by walking a pattern run by run: RunLength measures how often a
 * letter repeats, and that count picks the form, such as number or name. UnixTimeStr is one fixed
 * pattern fed to the same walk. Rfc822Now builds its text separately, from the clock and the zone
 * offset, and as a side effect stores a new TimeZoneOffset.
 */
#include "core/text/TimeText.h"

#include <cctype>
#include <chrono>

#include "core/text/Format.h"
#include "core/text/TimeUtil.h"
#include "platform/LocalTime.h"

namespace {

// at must lie inside format. Case is ignored, so "Mmm" is one run of three.
size_t RunLength(std::string_view format, size_t at) {
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[at])));
    size_t end = at;
    while (end < format.size() && std::tolower(static_cast<unsigned char>(format[end])) == c) ++end;
    return end - at;
}

std::string Number(int value, size_t width) {
    return Format(width >= 2 ? "%.2d" : "%d", value);
}

} // namespace

std::string FormatUnixTime(std::string_view format, uint32_t t) {
    TSystemTime st = UnixToSysTime(t);
    std::string out;
    bool afterHour = false;
    for (size_t i = 0; i < format.size();) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
        if (format[i] == '\'' || format[i] == '"') {
            size_t close = format.find(format[i], i + 1);
            // An unclosed quote takes the rest of the pattern; i then lands past the end, which
            // the loop test accepts.
            if (close == std::string_view::npos) close = format.size();
            out.append(format.substr(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        size_t n = RunLength(format, i);
        switch (c) {
        case 'y':
            out += n <= 2 ? Format("%.2d", st.Year % 100) : Format("%.4d", st.Year);
            break;
        case 'm':
            // In "hh:mm" the m run means minutes, because the colon leaves afterHour set; the m
            // run then clears it, so a later "mm" is the month.
            if (afterHour && n <= 2)
                out += Number(st.Minute, n);
            else if (n <= 2)
                out += Number(st.Month, n);
            else
                out += n == 3 ? MonthName3(st.Month) : MonthNameLong(st.Month);
            break;
        case 'd':
            if (n <= 2)
                out += Number(st.Day, n);
            else
                out += n == 3 ? DayName3(st.DayOfWeek) : DayNameLong(st.DayOfWeek);
            break;
        case 'h':
            out += Number(st.Hour, n);
            break;
        case 'n':
            out += Number(st.Minute, n);
            break;
        case 's':
            out += Number(st.Second, n);
            break;
        case 'z':
            // UnixToSysTime leaves Milliseconds at 0, so z gives "0" and zzz "000".
            out += n >= 3 ? Format("%.3d", st.Milliseconds) : Format("%d", st.Milliseconds);
            break;
        default:
            out.append(format.substr(i, n));
            break;
        }
        if (c == 'h')
            afterHour = true;
        else if (c != ' ' && c != ':')
            afterHour = false;
        i += n;
    }
    return out;
}

std::string UnixTimeStr(uint32_t t) {
    return FormatUnixTime("dd-mmm-yyyy hh:nn:ss", t);
}

std::string Rfc822Now() {
    int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    int32_t eastOfUtc = plat::LocalUtcOffset(now);
    TimeZoneOffset = -eastOfUtc;
    TSystemTime st = UnixToSysTime(static_cast<uint32_t>(now + eastOfUtc));
    // The sign is printed apart from the digits: -1800 gives 30 minutes and "-0030", where an hour
    // of 0 alone could not show it.
    int32_t minutes = (eastOfUtc < 0 ? -eastOfUtc : eastOfUtc) / 60;
    return Format("%s, %.2d %s %d %.2d:%.2d:%.2d %s%.2d%.2d", DayName3(st.DayOfWeek), st.Day,
                  MonthName3(st.Month), st.Year, st.Hour, st.Minute, st.Second, eastOfUtc < 0 ? "-" : "+",
                  minutes / 60, minutes % 60);
}
