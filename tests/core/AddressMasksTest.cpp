/*
 * Tables of masks and addresses pin down how FTN address masks match, which ones count as valid,
 * and how whole lists of masks are checked and matched. Matching, validity and the list check are
 * separate questions with different answers for some masks, so a change to one should be held
 * against the other tables too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ftn/AddressMasks.h"
#include "core/ftn/FidoAddrColl.h"
#include "tests/support/RecordingUi.h"

namespace {

struct MatchCase {
    const char* mask;
    TFidoAddress addr;
    bool matches;
};

} // namespace

TEST(AddressMasks, MatchTable) {
    const MatchCase cases[] = {
        {"*:*/*.*", {7, 1, 1, 9}, true},
        {"*:*/*", {7, 1, 1, 9}, true},
        {"2:5020/*", {2, 5020, 1, 0}, true},
        {"2:5020/*", {2, 5020, 1, 7}, true},
        {"2:5020/*", {2, 5021, 1, 0}, false},
        {"2:5020/1", {2, 5020, 1, 0}, true},
        {"2:5020/1", {2, 5020, 1, 7}, false},
        {"2:5020/1", {2, 5020, 10, 0}, false},
        {"2:50*/*", {2, 5020, 100, 3}, true},
        {"2:50*/*", {2, 50, 1, 0}, true},
        {"2:50*/*", {2, 5, 1, 0}, false},
        {"2:50*/*", {2, 4050, 1, 0}, false},
        {"2:*/1", {2, 5020, 1, 4}, true},
        {"2:5020/1.*", {2, 5020, 1, 4}, true},
        {"2:5*0/1", {2, 5020, 1, 0}, false},
        {"2:5020/1?", {2, 5020, 1, 0}, false},
        {"2:5020/1~~", {2, 5020, 1, 0}, false},
        // Sections: raw regular-expression text per part.
        {"2:5020/~/1[0-9]/", {2, 5020, 15, 0}, true},
        {"2:5020/~/1[0-9]/", {2, 5020, 15, 3}, true},
        {"2:5020/~/1[0-9]/", {2, 5020, 1, 0}, false},
        {"2:~!50(20|30)!/*", {2, 5030, 7, 0}, true},
        {"2:~!50(20|30)!/*", {2, 5040, 7, 0}, false},
        {"2:5020/~/1[0-9]/.0", {2, 5020, 15, 3}, false},
        {"2:5020/~/1[/", {2, 5020, 1, 0}, false},
        {"2:5020/4~/[0-9]/", {2, 5020, 42, 0}, true},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(MatchAddrMask(c.addr, c.mask), c.matches);
    }
}

// Valid does not mean that something matches: 2:5020/1~~ passes here but fails against 2:5020/1 in
// the table above. A mask without a node part, such as 2:5020, is refused.
TEST(AddressMasks, ValidityTable) {
    const std::pair<const char*, bool> cases[] = {
        {"2:5020/1", true},
        {"2:5020/*", true},
        {"*:*/*.*", true},
        {"2:5*0/1", false},
        {"2:5020/1?", false},
        {"2:5020", false},
        {"2:5020/~/1[0-9]/", true},
        {"2:~!50(20|30)!/*.*", true},
        {"~/.*/", false},
        {"2:5020/1~~", true},
        {"", false},
    };
    for (const auto& [mask, valid] : cases) {
        SCOPED_TRACE(mask);
        EXPECT_EQ(IsValidAddrMask(mask), valid);
    }
}

// Takes the four parts already split. A part may be a lone star, but digits followed by a star
// make the mask impure.
TEST(AddressMasks, PureMask) {
    EXPECT_TRUE(IsPureAddrMask({"2", "5020", "*", "*"}));
    EXPECT_FALSE(IsPureAddrMask({"2", "50*", "1", "0"}));
}

TEST(AddressMasks, MaskListCheck) {
    // Must exist before the checks, since it collects the notices they raise.
    TRecordingUi ui;
    EXPECT_TRUE(CheckAddrMaskList("", 0));
    EXPECT_TRUE(CheckAddrMaskList("2:5020/* 2:50*/1.*", 0));
    // The list check is stricter than IsValidAddrMask, which accepts such sections. The next call
    // also fails, but SilentOwner keeps it from adding a second notice.
    EXPECT_FALSE(CheckAddrMaskList("2:5020/* 2:5020/~/1/", 0));
    EXPECT_FALSE(CheckAddrMaskList("2:5*0/1", SilentOwner));
    EXPECT_EQ(ui.Notices,
              std::vector<std::string>{"\"2:5020/~/1/\" is not a valid FTN address or address mask"});
}

TEST(AddressMasks, MatchMaskListTakesAddressesAndMasks) {
    TFidoAddrColl c;
    c.AddAddr({2, 5020, 1, 0});
    c.AddAddr({2, 5030, 7, 2});
    EXPECT_TRUE(c.MatchMaskList("1:1/1 2:5020/1"));
    EXPECT_TRUE(c.MatchMaskList("2:50*/7.*"));
    EXPECT_FALSE(c.MatchMaskList("2:5030/7"));
    EXPECT_FALSE(c.MatchMaskList(""));
    EXPECT_FALSE(TFidoAddrColl().MatchMaskList("*:*/*.*"));
    // "x" is no mask; it is passed over and the rest of the list still counts.
    EXPECT_TRUE(AddrMatchesMaskList({2, 5030, 7, 2}, "x 2:5030/*"));
}
