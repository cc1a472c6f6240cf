#pragma once
// Cron schedules of events, periodic polls and cron applications: records separated by ";",
// each five blank-separated fields (minute 0-59, hour 0-23, day 1-31, month 1-12, weekday 1-7
// with 1 Monday). A field is "*" or a ","-list of numbers and ranges a-b (a range below its
// start wraps), optionally ending in "/step".

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Messages.h"
#include "core/coll/Collections.h"
#include "core/coll/StringColl.h"
#include "core/text/TimeUtil.h"

// One compiled record: bit m minute m, bit h hour h, bit d-1 day d, bit m-1 month m, bit w-1
// weekday w (Monday 1).
struct TCronEntry {
    uint64_t Minutes = 0;
    uint32_t Hours = 0;
    uint32_t Days = 0;
    uint16_t Months = 0;
    uint8_t Weekdays = 0;

    friend bool operator==(const TCronEntry&, const TCronEntry&) = default;
};

class TCronRecord : public TObject {
public:
    std::vector<TCronEntry> Entries;
    // Always holds; no entries.
    bool Permanent = false;
    // Meant in UTC rather than local time.
    bool Utc = false;

    // Permanent, or all five fields of the moment set in any entry.
    bool Matches(const TSystemTime& moment) const;
};

// Nil with the message in errText (when given) for a bad text.
std::unique_ptr<TCronRecord> ParseCronRec(std::string_view text, bool permanent, bool utc,
                                          std::string* errText);
// Shows the message of a bad text.
bool CheckCronRec(std::string_view text, HWND owner, bool permanent);
// The message for a bad text, empty for a good one.
std::string CronRecError(std::string_view text);
bool IsValidCronRec(std::string_view text);

// One record per line (neither permanent nor UTC). Nil for an empty list, or at the first bad
// line with its 1-based number in lineNo and its message in errText.
std::unique_ptr<TColl> ParseCronList(const TStringColl& lines, int64_t* lineNo, std::string* errText);
bool CheckCronList(const TStringColl& lines, int64_t* lineNo, std::string* errText);
std::unique_ptr<TColl> CronListFromStrings(const TStringColl& lines);
