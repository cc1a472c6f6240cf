/*
 * Converts between nodelist flags, sets of half-hour slots and readable time ranges. Reading flags
 * gathers slots from the worktime flags behind "U", moves them between local time and UTC where
 * needed and falls back to the zone mail hour. Writing goes from ranges of "hh:mm" to local
 * T-flags, or from slots to ranges. Slot ends are exclusive throughout, and an end of 0 stands for
 * midnight at the end of the day.
 */
#include "core/ftn/OnlineTimes.h"

#include <array>
#include <utility>
#include <vector>

#include "core/base/LngTools.h"
#include "core/ftn/IpFlags.h"
#include "core/text/Format.h"
#include "core/text/NumUtil.h"
#include "core/text/StrUtil.h"
#include "core/text/TimeUtil.h"
#include "resources/LngIds.h"

namespace {

constexpr int32_t SecondsPerDay = 86400;

// The first of the two slots of each zone's mail hour (UTC); zones 1 to 6.
constexpr std::array<int, 6> ZoneMailHourSlot = {18, 5, 34, 16, 2, 40};

bool IsTLetter(char c) {
    return (c >= 'A' && c <= 'X') || (c >= 'a' && c <= 'x');
}

bool SameUpper(std::string_view flag, std::string_view upper) {
    return UpperCase(flag) == upper;
}

} // namespace

int CurrentUtcSlot() {
    // 01:45 UTC is 6300 seconds into the day, and 6300 / 1800 gives slot 3.
    return static_cast<int>(UnixTimeUtc() % SecondsPerDay / SecondsPerSlot);
}

bool IsTFlag(std::string_view flag, bool* isLocal) {
    if (flag.size() != 3 && flag.size() != 4) return false;
    if (flag[0] != 'T' && flag[0] != 't') return false;
    if (!IsTLetter(flag[1]) || !IsTLetter(flag[2])) return false;
    const bool local = flag.size() == 4;
    if (local && flag[3] != 'L' && flag[3] != 'l') return false;
    // Written only for a valid flag; on false the caller's variable keeps its value.
    if (isLocal) *isLocal = local;
    return true;
}

bool IsWorktimeFlag(std::string_view flag, bool* isLocal) {
    if (SameUpper(flag, "TCP") || SameUpper(flag, "TEL")) return false;
    return IsTFlag(flag, isLocal);
}

// 'C' is slot 4 (02:00) and 'c' is slot 5 (02:30).
std::optional<int> TFlagLetterToSlot(char letter) {
    if (letter >= 'A' && letter <= 'X') return (letter - 'A') * 2;
    if (letter >= 'a' && letter <= 'x') return (letter - 'a') * 2 + 1;
    return std::nullopt;
}

void ShiftSlot(int& slot, int32_t seconds) {
    slot += seconds / SecondsPerSlot;
    // One wrap is enough for a slot of 0..47 and a shift of less than a day: slot 46 moved by 7200
    // seconds becomes 50 and then 2.
    if (slot < 0)
        slot += SlotsPerDay;
    else if (slot >= SlotsPerDay)
        slot -= SlotsPerDay;
}

void SetSlotRange(TOnlineSlots& slots, int from, int to) {
    if (from < 0 || from >= SlotsPerDay || to < 0 || to >= SlotsPerDay) return;
    if (from <= to) {
        // Set outside the loop so that equal ends still give one slot; "TAA" means 00:00 to 00:30,
        // not the whole day.
        slots.set(static_cast<size_t>(from));
        for (int s = from + 1; s < to; ++s) slots.set(static_cast<size_t>(s));
        return;
    }
    // From 44 to 4 sets 44..47 and then 0..3. With to at 0 the second loop does nothing and the
    // range ends at midnight.
    for (int s = from; s < SlotsPerDay; ++s) slots.set(static_cast<size_t>(s));
    for (int s = 0; s < to; ++s) slots.set(static_cast<size_t>(s));
}

TOnlineSlots OnlineTimeFromFlags(std::string_view flagsText, const TFidoAddress& addr, bool local) {
    UpdateTimeZoneOffset();
    const int32_t offset = TimeZoneOffset;
    TOnlineSlots slots;
    bool afterU = false;
    std::string rest(flagsText);
    while (!rest.empty()) {
        const std::string flag = CutToken(rest, ',');
        // CM counts on either side of "U" and overrides whatever was gathered so far.
        if (SameUpper(flag, "CM")) return TOnlineSlots().set();
        if (!afterU) {
            // Up to and including the "U" flag nothing else is read, so a worktime flag placed
            // before it adds no slots.
            afterU = IsUserFlagsMark(flag);
            continue;
        }
        bool flagLocal = false;
        if (!IsWorktimeFlag(flag, &flagLocal)) continue;
        // Both letters have a slot here, because IsWorktimeFlag has already limited them to A..X
        // and a..x.
        int from = *TFlagLetterToSlot(flag[1]);
        int to = *TFlagLetterToSlot(flag[2]);
        if (flagLocal != local) {
            // The offset is what is added to local time to get UTC. Two hours east of UTC it is
            // -7200, so a local start at slot 20 (10:00) becomes slot 16 (08:00 UTC).
            const int32_t shift = flagLocal ? offset : -offset;
            ShiftSlot(from, shift);
            ShiftSlot(to, shift);
        }
        SetSlotRange(slots, from, to);
    }
    // Applies only when no flag has set a slot. For zone 2 the slots are 5 and 6, which is 02:30
    // to 03:30 UTC.
    if (slots.none() && addr.Point == 0 && addr.Zone >= 1 && addr.Zone <= 6) {
        for (int i = 0; i < 2; ++i) {
            int slot = ZoneMailHourSlot[static_cast<size_t>(addr.Zone - 1)] + i;
            if (local) ShiftSlot(slot, -offset);
            slots.set(static_cast<size_t>(slot));
        }
    }
    return slots;
}

TOnlineSlots LocalOnlineTimeFromFlags(std::string_view flagsText) {
    // The zone of -1 lies outside 1 to 6, which keeps the mail hour out.
    return OnlineTimeFromFlags(flagsText, SetFidoAddr(-1, -1, -1, -1), true);
}

std::string SlotToTime(int slot) {
    return Format("%.2d:%.2d", slot / 2, slot % 2 ? 30 : 0);
}

std::string OnlineTimeToText(const TOnlineSlots& slots) {
    // Needed before the runs are built: a full day would come out as one run from 0 to 48 % 48 =
    // 0, printed as "00:00-00:00".
    if (slots.all()) return "CM";
    std::vector<std::pair<int, int>> runs;
    for (int s = 0; s < SlotsPerDay;) {
        if (!slots.test(static_cast<size_t>(s))) {
            ++s;
            continue;
        }
        const int start = s;
        while (s < SlotsPerDay && slots.test(static_cast<size_t>(s))) ++s;
        runs.emplace_back(start, s % SlotsPerDay);
    }
    // Slots 44..47 and 0..3 are found as the runs (0,4) and (44,0). The last takes over the end of
    // the first, giving (44,4), which prints as "22:00-02:00".
    if (runs.size() >= 2 && runs.back().second == 0 && runs.front().first == 0) {
        runs.back().second = runs.front().second;
        runs.erase(runs.begin());
    }
    std::string text;
    for (const auto& [start, end] : runs) {
        if (!text.empty()) text += ',';
        text += SlotToTime(start) + "-" + SlotToTime(end);
    }
    return text;
}

bool TimeToTFlagLetter(std::string& text) {
    std::string rest = text;
    const std::string hourText = CutToken(rest, ':');
    const std::string minuteText = CutToken(rest, ':');
    // Something left after hour and minute means a further part, as in "10:00:00", and text is
    // left unchanged.
    if (!rest.empty()) return false;
    uint32_t hour = DecToInt(hourText);
    const uint32_t minute = DecToInt(minuteText);
    // "24:00" is accepted as midnight and gives 'A', the same as "00:00".
    if (hour == 24) hour = 0;
    if (hour > 23 || minute >= 60) return false;
    // 13:00 gives 'N' and 13:45 gives 'n', so minutes are rounded down to the half hour.
    const char letter = static_cast<char>((minute < 30 ? 'A' : 'a') + hour);
    text = std::string(1, letter);
    return true;
}

std::string TimeRangeToTFlag(std::string_view text) {
    std::string rest(text);
    std::string from = CutToken(rest, '-');
    std::string to = CutToken(rest, '-');
    if (!rest.empty() || !TimeToTFlagLetter(from) || !TimeToTFlagLetter(to)) return {};
    // The times are taken as local, hence the fixed "L": "22:00-02:30" becomes "TWcL".
    return Format("T%s%sL", from, to);
}

std::string TimeRangesToTFlags(std::string_view text, bool withU) {
    if (SameUpper(text, "CM")) return "CM";
    std::string flags;
    std::string rest(text);
    while (!rest.empty()) {
        const std::string flag = TimeRangeToTFlag(CutToken(rest, ','));
        if (flag.empty()) continue;
        if (!flags.empty()) flags += ',';
        flags += flag;
    }
    if (flags.empty() || !withU) return flags;
    // The "U" has to stand in front, because OnlineTimeFromFlags reads worktime flags only behind
    // it.
    return "U," + flags;
}

void RemoveOnlineFlags(TStringColl& flags) {
    bool afterU = false;
    for (int64_t i = 0; i < flags.Count();) {
        const std::string& flag = flags.StringAt(i);
        // Decided before the flag can be removed and before afterU changes, as flag refers to an
        // entry of the list that FreeAt takes out.
        const bool drop = afterU ? IsWorktimeFlag(flag, nullptr) : SameUpper(flag, "CM");
        if (!afterU && IsUserFlagsMark(flag)) afterU = true;
        if (drop)
            flags.FreeAt(i);
        else
            ++i;
    }
    // A "U" left at the end has no user flags behind it any more. The count test keeps an emptied
    // list from being read at index -1.
    if (flags.Count() > 0 && IsUserFlagsMark(flags.StringAt(flags.Count() - 1)))
        flags.FreeAt(flags.Count() - 1);
}

std::string CheckWorktimeFlags(std::string_view flagsText) {
    std::string errText;
    std::string rest(flagsText);
    while (!rest.empty()) {
        const std::string flag = CutToken(rest, ',');
        // Worktime flags behind this mark are in their proper place, so the search ends here.
        if (IsUserFlagsMark(flag)) break;
        if (IsWorktimeFlag(flag, nullptr)) errText = FormatLng(LngWorktimeBeforeU, flag);
    }
    return errText;
}
