/*
 * Numbers a day's fax files and creates the next one. The directory is scanned for the day's
 * highest number, then names counting up from it are tried with an exclusive create, so the create
 * and not the scan decides who gets a name. Building and recognising a name share one day prefix
 * and one extension, so a change of the format must keep both sides in step.
 */
#include "engine/fax/FaxFiles.h"

#include <algorithm>
#include <cctype>

#include "core/io/Dirs.h"
#include "core/io/Files.h"
#include "core/io/FindRec.h"
#include "core/text/Format.h"
#include "core/text/TimeUtil.h"
#include "platform/Errors.h"

namespace {

constexpr std::string_view FaxExt = ".tif";
// Names taken by others between our look at the directory and our create.
constexpr int CreateAttempts = 1000;

bool SameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string DayPrefix(int day, int month) {
    return Format("%.2d%s", day, std::string(MonthName3(month)));
}

} // namespace

std::string FaxFileName(int day, int month, int32_t number) {
    return DayPrefix(day, month) + Format("%.3d", number) + std::string(FaxExt);
}

int32_t LastFaxNumber(const std::string& dir, int day, int month) {
    const std::string prefix = DayPrefix(day, month);
    int32_t last = 0;
    TFindRec rec;
    for (bool found = FindFirstRec(dir + "/*", 0, rec); found; found = FindNextRec(rec)) {
        const std::string& name = rec.Name;
        // Leaves room for at least three digits and keeps the unsigned subtraction below from
        // wrapping. "14Dec003.tif" just fits, with 5 + 3 + 4 = 12 characters.
        if (name.size() < prefix.size() + 3 + FaxExt.size()) continue;
        const std::string_view digits(name.data() + prefix.size(),
                                      name.size() - prefix.size() - FaxExt.size());
        // "14dec1000.TIF" passes and counts as 1000. Nine digits at most keep the value within
        // int32_t, so the cast below loses nothing.
        if (!SameNoCase(std::string_view(name).substr(0, prefix.size()), prefix) ||
            !SameNoCase(std::string_view(name).substr(name.size() - FaxExt.size()), FaxExt) ||
            digits.size() > 9 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        last = std::max(last, static_cast<int32_t>(std::stol(std::string(digits))));
    }
    FindCloseRec(rec);
    return last;
}

std::unique_ptr<TDosStream> CreateFaxFile(const std::string& dir, uint32_t now, std::string& path) {
    if (!CreateDirPath(dir)) return nullptr;
    const TSystemTime date = UnixToSysTime(now);
    int32_t number = LastFaxNumber(dir, date.Day, date.Month);
    for (int attempt = 0; attempt < CreateAttempts; ++attempt) {
        path = dir + "/" + FaxFileName(date.Day, date.Month, ++number);
        std::unique_ptr<TDosStream> file = OpenFileStream(path, FmRead | FmWrite | FmCreateNew);
        // Only a taken name leads to another try: with 3 the highest number found, 004 is tried
        // first and 005 if 004 exists. Any other failure returns null at once.
        if (file || plat::LastError() != plat::ErrorFileExists) return file;
    }
    return nullptr;
}
