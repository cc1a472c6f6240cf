#pragma once
// Online times: 48 half-hour slots a day (slot n starts n times 30 minutes after midnight), made
// from the CM flag, the worktime flags Txy and TxyL after "U" and the zone mail hour.

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/coll/StringColl.h"
#include "core/ftn/FidoAddress.h"

constexpr int SlotsPerDay = 48;
constexpr int32_t SecondsPerSlot = 1800;

// UTC or local, as whoever made the set says.
using TOnlineSlots = std::bitset<SlotsPerDay>;

int CurrentUtcSlot();

// "T", two letters of "A".."X" or "a".."x", optionally "L" (either case) for local time.
bool IsTFlag(std::string_view flag, bool* isLocal);
// A worktime flag: a T-flag other than the IP flags "TCP" and "TEL" of the same shape.
bool IsWorktimeFlag(std::string_view flag, bool* isLocal);
// "A".."X" the full hours (slots 0, 2, .., 46), "a".."x" the half hours (1, 3, .., 47).
std::optional<int> TFlagLetterToSlot(char letter);
// Moves by whole slots (truncating), wrapped once into 0..47.
void ShiftSlot(int& slot, int32_t seconds);
// From up to but not including To, past midnight when To is below From; at least From.
void SetSlotRange(TOnlineSlots& slots, int from, int to);

// The online time of a node's flags, in local time or UTC; a node (no point) of zones 1 to 6
// without any online flag gets its zone's mail hour.
TOnlineSlots OnlineTimeFromFlags(std::string_view flagsText, const TFidoAddress& addr, bool local);
// Local time, no zone mail hour.
TOnlineSlots LocalOnlineTimeFromFlags(std::string_view flagsText);

// "hh:mm" of the slot's start.
std::string SlotToTime(int slot);
// "CM" for all slots, else the runs as "hh:mm-hh:mm" joined by ",", a run over midnight as one.
std::string OnlineTimeToText(const TOnlineSlots& slots);

// "hh:mm" to its T-flag letter (minutes below 30 the full hour); false for an invalid time.
[[nodiscard]] bool TimeToTFlagLetter(std::string& text);
// "hh:mm-hh:mm" to "TxyL", empty when invalid.
std::string TimeRangeToTFlag(std::string_view text);
// "CM", or the ","-separated ranges as T-flags (invalid ones dropped), after "U," with withU.
std::string TimeRangesToTFlags(std::string_view text, bool withU);

// Drops every "CM" before the "U" flag and every worktime flag after it, then a trailing "U".
void RemoveOnlineFlags(TStringColl& flags);
// Message 337 naming the last worktime flag that stands before "U", else empty.
std::string CheckWorktimeFlags(std::string_view flagsText);
