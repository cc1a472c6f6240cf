/*
 * Follows a node's online hours through their three forms: nodelist flags, a set of 48 half-hour
 * slots, and readable time ranges. Flags are turned into slots, shifted between UTC and local time
 * where their base differs from the wanted one, and printed as text; time ranges typed as text are
 * turned back into flags. The remaining tests cover removing such flags from a list and reporting
 * those placed before U.
 */
#include <gtest/gtest.h>

#include "tests/support/ScopedTz.h"

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/ftn/OnlineTimes.h"
#include "core/text/TimeUtil.h"

namespace {

TOnlineSlots SlotsOf(std::initializer_list<int> list) {
    TOnlineSlots slots;
    for (int s : list) slots.set(static_cast<size_t>(s));
    return slots;
}

// Both ends are included here, whereas the ranges in flags and in SetSlotRange exclude their end.
TOnlineSlots SlotRun(int from, int toInclusive) {
    TOnlineSlots slots;
    for (int s = from; s <= toInclusive; ++s) slots.set(static_cast<size_t>(s));
    return slots;
}

// Zone 2 and point 0 matter: both decide which default slots apply when no usable flag is present.
constexpr TFidoAddress Node2{2, 5020, 1, 0};

} // namespace

TEST(OnlineTimes, FromFlagsInUtc) {
    struct Case {
        const char* flags;
        TFidoAddress addr;
        TOnlineSlots slots;
    };
    // A capital letter is a full hour and a small one the half hour after it, with the end
    // excluded: TAX is slots 0 to 45, and TxB wraps from 47 to 0 and 1. Equal letters mean a
    // single slot. A T flag counts only after U, so a plain TAX falls back to the zone's default
    // hour, slots 5 and 6 in zone 2. TCP fits the letter pattern but is not taken as a time.
    const Case cases[] = {
        {"XA,CM", Node2, TOnlineSlots().set()},
        {"XA,U,TAX", Node2, SlotRun(0, 45)},
        {"U,TxB", Node2, SlotsOf({47, 0, 1})},
        {"U,TxA", Node2, SlotsOf({47})},
        {"U,TAA", Node2, SlotsOf({0})},
        {"U,TAB,TCD", Node2, SlotsOf({0, 1, 4, 5})},
        {"TAX", Node2, SlotsOf({5, 6})},
        {"", Node2, SlotsOf({5, 6})},
        {"", TFidoAddress{2, 5020, 1, 7}, TOnlineSlots()},
        {"", TFidoAddress{1, 1, 1, 0}, SlotsOf({18, 19})},
        {"", TFidoAddress{6, 1, 1, 0}, SlotsOf({40, 41})},
        {"", TFidoAddress{7, 1, 1, 0}, TOnlineSlots()},
        {"U,CM", TFidoAddress{7, 1, 1, 0}, TOnlineSlots().set()},
        {"U,TCP", Node2, SlotsOf({5, 6})},
        {"U,TYZ,T1A", Node2, SlotsOf({5, 6})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(OnlineTimeFromFlags(c.flags, c.addr, false), c.slots);
    }
}

// Three hours east of UTC: local 00:00 is 21:00 UTC.
TEST(OnlineTimes, FlagsOfTheOtherTimeBaseAreShiftedByTheZoneOffset) {
    ScopedTz tz("XST-3");
    // The trailing L marks local time. TAEL is slots 0 to 7, and three hours back is six slots,
    // which gives 42 to 47 plus 0 and 1.
    EXPECT_EQ(OnlineTimeFromFlags("U,TAEL", Node2, false), SlotRun(42, 47) | SlotsOf({0, 1}));
    EXPECT_EQ(TimeZoneOffset, -10800);
    EXPECT_EQ(OnlineTimeFromFlags("U,TAEL", Node2, true), SlotRun(0, 7));
    // Without the L the flag is in UTC, so the local result moves six slots forward, from 0-7 to
    // 6-13.
    EXPECT_EQ(OnlineTimeFromFlags("U,TAE", Node2, true), SlotRun(6, 13));
    EXPECT_EQ(OnlineTimeFromFlags("", Node2, true), SlotsOf({11, 12}));
    // This variant has no address to take a zone default from, so empty flags give no slots.
    EXPECT_EQ(LocalOnlineTimeFromFlags(""), TOnlineSlots());
}

TEST(OnlineTimes, SlotArithmetic) {
    int slot = 47;
    ShiftSlot(slot, 1800);
    EXPECT_EQ(slot, 0);
    slot = 0;
    // A shift of less than a full half hour is dropped, even by one second, and does not move to
    // the previous slot.
    ShiftSlot(slot, -1799);
    EXPECT_EQ(slot, 0);
    ShiftSlot(slot, -3600);
    EXPECT_EQ(slot, 46);
    TOnlineSlots slots;
    SetSlotRange(slots, 10, 11);
    EXPECT_EQ(slots, SlotsOf({10}));
    // A start of 48 lies outside the day and leaves the set unchanged.
    SetSlotRange(slots, 48, 2);
    EXPECT_EQ(slots, SlotsOf({10}));
    EXPECT_EQ(TFlagLetterToSlot('A'), 0);
    EXPECT_EQ(TFlagLetterToSlot('x'), 47);
    EXPECT_EQ(TFlagLetterToSlot('Y'), std::nullopt);
    bool local = false;
    EXPECT_TRUE(IsTFlag("tAbl", &local));
    EXPECT_TRUE(local);
    EXPECT_FALSE(IsTFlag("TAY", nullptr));
    EXPECT_FALSE(IsTFlag("TABLL", nullptr));
    EXPECT_GE(CurrentUtcSlot(), 0);
    EXPECT_LT(CurrentUtcSlot(), 48);
}

TEST(OnlineTimes, ToTextTable) {
    // A run that reaches midnight is joined with one that starts there: slots 44-47 and 0-15 print
    // as the single range 22:00-08:00.
    const std::pair<TOnlineSlots, const char*> cases[] = {
        {TOnlineSlots(), ""},
        {TOnlineSlots().set(), "CM"},
        {SlotsOf({47}), "23:30-00:00"},
        {SlotsOf({0}), "00:00-00:30"},
        {SlotRun(0, 15) | SlotRun(44, 47), "22:00-08:00"},
        {SlotRun(18, 35), "09:00-18:00"},
        {SlotsOf({1, 3}), "00:30-01:00,01:30-02:00"},
    };
    for (const auto& [slots, text] : cases) EXPECT_EQ(OnlineTimeToText(slots), text);
}

TEST(OnlineTimes, TimesToFlagsTable) {
    // Times round down to the half hour, so 00:29 becomes A, and 24:00 counts as 00:00. A
    // malformed range is skipped without spoiling its neighbours, as the x between two good ones
    // shows.
    const std::pair<const char*, const char*> cases[] = {
        {"09:00-18:30", "U,TJsL"},
        {"25:00-01:00", ""},
        {"cm", "CM"},
        {"24:00-00:29", "U,TAAL"},
        {"08:00-09:60", ""},
        {"08:00", ""},
        {"1:00-2:00-3:00", ""},
        {"09:00-10:00,x,22:30-23:00", "U,TJKL,TwXL"},
    };
    for (const auto& [text, flags] : cases) EXPECT_EQ(TimeRangesToTFlags(text, true), flags) << text;
    EXPECT_EQ(TimeRangesToTFlags("09:00-18:30", false), "TJsL");
    std::string t = "12:45";
    // The argument is rewritten in place: 12:45 rounds down to 12:30, which is the small m.
    ASSERT_TRUE(TimeToTFlagLetter(t));
    EXPECT_EQ(t, "m");
}

TEST(OnlineTimes, TextRoundTripThroughLocalFlags) {
    for (const char* text : {"09:00-18:30", "22:00-08:00", "00:00-00:30,12:00-13:30", "CM"}) {
        const TOnlineSlots slots = LocalOnlineTimeFromFlags(TimeRangesToTFlags(text, true));
        EXPECT_EQ(OnlineTimeToText(slots), text);
    }
}

TEST(OnlineTimes, RemoveAndCheckWorktimeFlags) {
    TStringColl flags;
    flags.SetFromArray({"CM", "XA", "TAB", "U", "TCD", "TCP", "IBN", "TxAL"});
    RemoveOnlineFlags(flags);
    // T flags go only after U, so the TAB in front stays, as does TCP. In the second list nothing
    // is left after U, and U itself is removed too.
    EXPECT_EQ(flags.JoinChar(','), "XA,TAB,U,TCP,IBN");
    flags.SetFromArray({"cm", "XA", "U", "TAB"});
    RemoveOnlineFlags(flags);
    EXPECT_EQ(flags.JoinChar(','), "XA");

    EXPECT_EQ(CheckWorktimeFlags("CM,U,TAB"), "");
    EXPECT_EQ(CheckWorktimeFlags("TCP,TEL,U"), "");
    // Both TAB and TCDL stand before U; the message names the later one.
    EXPECT_EQ(CheckWorktimeFlags("TAB,XA,TCDL,U,TEF"),
              "FSC-0072 worktime flag TCDL must be specified after \"U,\"");
}
