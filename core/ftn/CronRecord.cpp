/*
 * Turns schedule text into bit masks and tests moments against them. Records are separated by ";",
 * and each holds up to five blank-separated fields: minute, hour, day, month and weekday.
 * ParseCronRec cuts the records, ParseCronEntry the fields, and ParseCronField and AddItem set one
 * bit for each allowed value. The first error ends parsing, and its text travels up through an
 * optional string pointer. The checking functions run the same parser and keep only its outcome.
 */
#include "core/ftn/CronRecord.h"

#include <array>
#include <optional>

#include "core/base/LngTools.h"
#include "core/base/Notices.h"
#include "core/ftn/NumberChecks.h"
#include "core/text/StrUtil.h"
#include "resources/LngIds.h"

namespace {

struct TCronField {
    uint32_t Low;
    uint32_t High;
};

// The allowed range of each field, in the order the fields are written. Bit 0 of a mask stands for
// Low, so minute 0 and day 1 both use bit 0.
constexpr std::array<TCronField, 5> CronFields = {{{0, 59}, {0, 23}, {1, 31}, {1, 12}, {1, 7}}};

// Sets the bits of values from..to every step-th (step at least 1).
void SetValues(uint64_t& mask, const TCronField& field, uint32_t from, uint32_t to, uint32_t step) {
    // The counter is 64 bits wide, so adding the step cannot wrap round below the end value.
    for (uint64_t v = from; v <= to; v += step) mask |= uint64_t{1} << (v - field.Low);
}

bool AddItem(uint64_t& mask, const TCronField& field, std::string_view item, uint32_t step,
             std::string* err) {
    const size_t dash = item.find('-');
    // Without a dash the count is npos, and the whole item is taken as one number.
    const std::optional<uint32_t> a = ParseInRange(item.substr(0, dash), field.Low, field.High, err);
    if (!a) return false;
    if (dash == std::string_view::npos) {
        if (step == 0)
            SetValues(mask, field, *a, *a, 1);
        else
            SetValues(mask, field, *a, field.High, step);
        return true;
    }
    const std::optional<uint32_t> b = ParseInRange(item.substr(dash + 1), field.Low, field.High, err);
    if (!b) return false;
    // Here a step of 0 means that none was given or that "/0" was written; both count as 1, which
    // keeps SetValues moving.
    const uint32_t every = step == 0 ? 1 : step;
    if (*a <= *b) {
        SetValues(mask, field, *a, *b, every);
    } else {
        // A range whose start is above its end wraps round: hours "22-2" set 22, 23, 0, 1 and 2.
        // The step starts again at the bottom, so "23-4/2" sets 23, then 0, 2 and 4.
        SetValues(mask, field, *a, field.High, every);
        SetValues(mask, field, field.Low, *b, every);
    }
    return true;
}

std::optional<uint64_t> ParseCronField(std::string_view text, const TCronField& field, std::string* err) {
    const size_t slash = text.find('/');
    const std::string_view body = text.substr(0, slash);
    uint32_t step = 0;
    if (slash != std::string_view::npos) {
        // The step must lie within the field's own range, so months, for instance, refuse "/0"
        // here already.
        const std::optional<uint32_t> value =
            ParseInRange(text.substr(slash + 1), field.Low, field.High, err);
        if (!value) return std::nullopt;
        step = *value;
    }
    uint64_t mask = 0;
    if (body == "*") {
        if (slash == std::string_view::npos) {
            SetValues(mask, field, field.Low, field.High, 1);
            return mask;
        }
        // "*/0" would step on the spot for ever.
        if (step == 0) {
            if (err) *err = FormatLng(LngNotInRange, step, 1, field.High);
            return std::nullopt;
        }
        SetValues(mask, field, field.Low, field.High, step);
        return mask;
    }
    std::string items(body);
    for (;;) {
        const std::string item = CutToken(items, ',');
        // The one step applies to each item of the list: minutes "50,5-9/2" set 50, 52, 54, 56, 58
        // and also 5, 7, 9.
        if (!AddItem(mask, field, item, step, err)) return std::nullopt;
        if (items.empty()) break;
    }
    return mask;
}

std::optional<TCronEntry> ParseCronEntry(std::string_view text, std::string* err) {
    std::string rest(text);
    std::array<uint64_t, 5> masks{};
    for (size_t i = 0; i < CronFields.size(); ++i) {
        std::string token = CutToken(rest, ' ');
        if (token.empty()) {
            if (i == 0) {
                if (err) *err = LngStr(LngCronValueExpected);
                return std::nullopt;
            }
            // Fields left out at the end mean any value, so "30 4" is 04:30 every day; only the
            // minute is required.
            token.assign(1, '*');
        }
        const std::optional<uint64_t> mask = ParseCronField(token, CronFields[i], err);
        if (!mask) return std::nullopt;
        masks[i] = *mask;
    }
    const std::string left = TrimBlanks(rest);
    if (!left.empty()) {
        if (err) *err = FormatLng(LngCronTrailingText, left);
        return std::nullopt;
    }
    TCronEntry entry;
    entry.Minutes = masks[0];
    // The narrowing loses nothing: the masks use at most 24, 31, 12 and 7 bits.
    entry.Hours = static_cast<uint32_t>(masks[1]);
    entry.Days = static_cast<uint32_t>(masks[2]);
    entry.Months = static_cast<uint16_t>(masks[3]);
    entry.Weekdays = static_cast<uint8_t>(masks[4]);
    return entry;
}

bool HasBit(uint64_t mask, unsigned bit) {
    // The range test comes first because shifting by 64 or more is undefined. It also catches a
    // day or month of 0, which wraps to a huge number when 1 is subtracted.
    return bit < 64 && (mask >> bit & 1) != 0;
}

} // namespace

bool TCronRecord::Matches(const TSystemTime& moment) const {
    if (Permanent) return true;
    // TSystemTime counts weekdays from Sunday 0, the masks from Monday 0.
    const unsigned weekdayBit = moment.DayOfWeek == 0 ? 6 : moment.DayOfWeek - 1u;
    for (const TCronEntry& e : Entries) {
        // All five fields must agree within one entry; day and weekday are both required, not
        // alternatives.
        if (HasBit(e.Minutes, moment.Minute) && HasBit(e.Hours, moment.Hour) &&
            HasBit(e.Days, moment.Day - 1u) && HasBit(e.Months, moment.Month - 1u) &&
            HasBit(e.Weekdays, weekdayBit))
            return true;
    }
    return false;
}

std::unique_ptr<TCronRecord> ParseCronRec(std::string_view text, bool permanent, bool utc,
                                          std::string* errText) {
    auto record = std::make_unique<TCronRecord>();
    record->Utc = utc;
    if (errText) errText->clear();
    // A permanent record ignores the text and has no entries.
    if (permanent) {
        record->Permanent = true;
        return record;
    }
    std::string rest(text);
    for (bool first = true;; first = false) {
        // Looked up before the cut, since afterwards an empty rest no longer shows whether a ";"
        // stood at the end.
        const bool last = rest.find(';') == std::string::npos;
        const std::string recordText = CutToken(rest, ';');
        // A closing ";" is allowed, but an entirely empty text still reaches the parser and is
        // reported as an error.
        if (last && !first && TrimBlanks(recordText).empty()) break;
        const std::optional<TCronEntry> entry = ParseCronEntry(recordText, errText);
        if (!entry) return nullptr;
        record->Entries.push_back(*entry);
        if (last) break;
    }
    return record;
}

bool CheckCronRec(std::string_view text, HWND owner, bool permanent) {
    std::string err;
    if (ParseCronRec(text, permanent, false, &err)) return true;
    ShowError(err, owner);
    return false;
}

// Gives an empty string when the text is valid.
std::string CronRecError(std::string_view text) {
    std::string err;
    ParseCronRec(text, false, false, &err);
    return err;
}

bool IsValidCronRec(std::string_view text) {
    return ParseCronRec(text, false, false, nullptr) != nullptr;
}

// Null means an empty list or a bad line. Only a bad line sets lineNo, counted from 1, and one bad
// line discards the records already parsed.
std::unique_ptr<TColl> ParseCronList(const TStringColl& lines, int64_t* lineNo, std::string* errText) {
    if (lines.Count() == 0) return nullptr;
    auto coll = std::make_unique<TColl>();
    for (int64_t i = 0; i < lines.Count(); ++i) {
        std::unique_ptr<TCronRecord> record = ParseCronRec(lines.StringAt(i), false, false, errText);
        if (!record) {
            if (lineNo) *lineNo = i + 1;
            return nullptr;
        }
        coll->Add(std::move(record));
    }
    return coll;
}

bool CheckCronList(const TStringColl& lines, int64_t* lineNo, std::string* errText) {
    return ParseCronList(lines, lineNo, errText) != nullptr;
}

std::unique_ptr<TColl> CronListFromStrings(const TStringColl& lines) {
    return ParseCronList(lines, nullptr, nullptr);
}
