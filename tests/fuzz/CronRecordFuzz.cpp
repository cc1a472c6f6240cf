// Cron schedules from the configuration and imported files: a text compiles or fails with a
// message, never hangs (a zero step included), and a compiled record printed back as explicit
// value lists compiles to the same record.
//
// Input: a byte of the permanent and UTC flags, then the cron text.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/coll/StringColl.h"
#include "core/ftn/CronRecord.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

std::string ValueList(uint64_t bits, int count, int first) {
    std::string out;
    for (int i = 0; i < count; ++i)
        if (bits >> i & 1) out += (out.empty() ? "" : ",") + std::to_string(first + i);
    return out;
}

std::string Printed(const TCronRecord& rec) {
    std::string text;
    for (const TCronEntry& e : rec.Entries) {
        if (!text.empty()) text += ";";
        text += ValueList(e.Minutes, 60, 0) + " " + ValueList(e.Hours, 24, 0) + " " +
                ValueList(e.Days, 31, 1) + " " + ValueList(e.Months, 12, 1) + " " +
                ValueList(e.Weekdays, 7, 1);
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool permanent = data[0] & 1;
    const bool utc = data[0] & 2;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string err;
    const auto rec = ParseCronRec(text, permanent, utc, &err);
    FuzzCheck((rec != nullptr) == err.empty(), "a failure has a message");
    FuzzCheck(IsValidCronRec(text) == CronRecError(text).empty() &&
                  (permanent || IsValidCronRec(text) == (rec != nullptr)),
              "the check forms agree");
    if (rec) {
        FuzzCheck(rec->Utc == utc && rec->Permanent == permanent && (permanent == rec->Entries.empty()),
                  "the flags are kept");
        for (const TCronEntry& e : rec->Entries)
            FuzzCheck(e.Minutes && e.Minutes >> 60 == 0 && e.Hours && e.Hours >> 24 == 0 && e.Days &&
                          e.Days >> 31 == 0 && e.Months && e.Months >> 12 == 0 && e.Weekdays &&
                          e.Weekdays >> 7 == 0,
                      "every field has values in range");
        if (!permanent) {
            const auto again = ParseCronRec(Printed(*rec), false, utc, nullptr);
            FuzzCheck(again && again->Entries == rec->Entries, "a printed record compiles to itself");
        }
    }

    TStringColl lines;
    if (lines.LoadFromText(text)) {
        int64_t lineNo = 0;
        std::string listErr;
        const auto list = ParseCronList(lines, &lineNo, &listErr);
        FuzzCheck(list != nullptr || lines.Count() == 0 || (lineNo >= 1 && !listErr.empty()),
                  "a bad list names its line");
    }
    return 0;
}
