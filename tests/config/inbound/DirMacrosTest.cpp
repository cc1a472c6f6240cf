/*
 * Checks how macros in directory templates turn into date, address and status values, and how file
 * mask shorthands unfold. Most tests go through Expand, which supplies a fixed time, a point
 * address and the hold flavour, so that a case names just what it varies. The flags choose which
 * classes of macro are replaced.
 */
#include <climits>

#include <gtest/gtest.h>

#include "config/inbound/DirMacros.h"
#include "core/ftn/Flavours.h"
#include "core/text/StrUtil.h"

namespace {

constexpr uint32_t AllClasses = DirMacroDate | DirMacroAddress | DirMacroStatus;
const TFidoAddress Point{2, 5020, 1, 3};
// The weekday is read from DayOfWeek and not worked out from the date: 7 March 2026 is a Saturday,
// yet the 2 here gives "Tue".
const TSystemTime Now{
    .Year = 2026, .Month = 3, .DayOfWeek = 2, .Day = 7, .Hour = 4, .Minute = 5, .Second = 9};

std::string Expand(std::string_view templ, uint32_t flags, const TFidoAddress* addr = &Point,
                   std::optional<int32_t> status = FlavourHold, int* first = nullptr) {
    return ReplaceDirMacroAt(templ, addr, status, first, flags, Now);
}

TEST(DirMacrosTest, EveryMacroGivesItsValue) {
    // The order must follow the macro numbers, since entry i is paired with DirMacroName(i). Net
    // 5020 appears as 139C in hex and as 4SS in base 32 (4*1024 + 28*32 + 28).
    const char* values[DirMacroCount] = {"2026", "03", "Mar", "Mr",   "07", "04", "05",  "09",   "2",
                                         "Tue",  "Tu", "2",   "5020", "1",  "3",  "002", "139C", "0001",
                                         "0003", "02", "4SS", "001",  "03", "H",  "H"};
    for (int i = 0; i < DirMacroCount; ++i) {
        const std::string name(DirMacroName(i));
        EXPECT_EQ(Expand("<%" + name + ">", AllClasses), "<" + std::string(values[i]) + ">") << name;
        EXPECT_EQ(Expand("%" + name + "|%" + name, AllClasses), std::string(values[i]) + "|" + values[i])
            << name;
    }
    EXPECT_EQ(Expand("%year-%Monthn-%day", AllClasses), "2026-03-07");
    // With the normal flavour one of the two macros gives N and the other nothing, hence a single
    // letter.
    EXPECT_EQ(Expand("%STATUS%TSTATUS", AllClasses, &Point, FlavourNormal), "N");
}

TEST(DirMacrosTest, OnlyTheEnabledClassesAreExpanded) {
    const std::string templ = "%YEAR/%NET/%STATUS";
    EXPECT_EQ(Expand(templ, DirMacroDate), "2026/%NET/%STATUS");
    EXPECT_EQ(Expand(templ, DirMacroAddress), "%YEAR/5020/%STATUS");
    EXPECT_EQ(Expand(templ, DirMacroStatus), "%YEAR/%NET/H");
    EXPECT_EQ(Expand(templ, 0), templ);
    EXPECT_EQ(Expand("plain/dir", AllClasses), "plain/dir");
}

TEST(DirMacrosTest, MissingAddressOrStatusGivesTheNoValueCharacter) {
    // A missing value gives the one byte 01, whereas a class that is switched off leaves the
    // macro's name in the text.
    EXPECT_EQ(Expand("in/%NET/%HNODE", AllClasses, nullptr), "in/\x01/\x01");
    EXPECT_EQ(Expand("in/%STATUS%TSTATUS", AllClasses, &Point, std::nullopt), "in/\x01\x01");
}

TEST(DirMacrosTest, ShorthandsExpandFirst) {
    const TFidoAddress node{2, 5020, 1, 0};
    // Zone 2 gives 02, net 5020 gives 4SS, node 1 gives 001, and after the dot come point 00 and
    // H.
    EXPECT_EQ(Expand("%STMAIL", DirMacroAddress | DirMacroStatus, &node), "024SS001.00H");
    EXPECT_EQ(Expand("%ltmail", AllClasses, &node, FlavourNormal), "2.5020.1.0~/\\x2E{0,1}/");
}

TEST(DirMacrosTest, FirstMacroOnlyModeExpandsOnePiece) {
    struct Case {
        const char* templ;
        uint32_t flags;
        std::string out;
        int first;
    };
    // Unfolding a shorthand uses up the single step and reports -1, as does a leading macro whose
    // class is off, even with an enabled one behind it.
    const Case cases[] = {
        {"in/%NET.%NODE/x", DirMacroAddress, "in/5020.%NODE/x", 12},
        {"in/%HNET%HNODE", DirMacroAddress, "in/139C%HNODE", 16},
        {"a%YEAR%NET", DirMacroAddress, "a%YEAR%NET", -1},
        {"box/%STMAIL", DirMacroAddress | DirMacroStatus, "box/%XZONE%XNET%XNODE.%XPOINT%TSTATUS", -1},
        {"%TSTATUS", DirMacroStatus, "H", 24},
        {"no macro", DirMacroAddress, "no macro", -1},
    };
    for (const Case& c : cases) {
        // 99 is no macro number, so a -1 afterwards proves that the call set it.
        int first = 99;
        EXPECT_EQ(Expand(c.templ, c.flags | DirMacroFirstOnly, &Point, FlavourHold, &first), c.out)
            << c.templ;
        EXPECT_EQ(first, c.first) << c.templ;
    }
}

TEST(DirMacrosTest, AddressValuesNeverHoldPathSeparators) {
    const TFidoAddress hostile[] = {
        {-1, -1, -1, -1}, {65535, 65535, 65535, 65535}, {INT32_MAX, INT32_MIN, 0, 1}};
    for (const TFidoAddress& addr : hostile) {
        // Numbers 11 to 22 are the address macros.
        for (int i = 11; i <= 22; ++i) {
            const std::string value = Expand("%" + std::string(DirMacroName(i)), DirMacroAddress, &addr);
            EXPECT_FALSE(value.empty()) << DirMacroName(i);
            EXPECT_EQ(value.find_first_of("/\\.\x01"), std::string::npos) << DirMacroName(i) << " " << value;
        }
    }
}

TEST(DirMacrosTest, DateMacrosReadTheClock) {
    const std::string year = ReplaceDirMacro("%YEAR", nullptr, std::nullopt, nullptr, DirMacroDate);
    EXPECT_EQ(year.size(), 4u);
    EXPECT_TRUE(IsAllDigits(year)) << year;
}

TEST(DirMacrosTest, FileMaskShorthands) {
    std::string out;
    // The result does not tell whether anything was expanded: both calls expand a shorthand, but
    // only the second returns true.
    EXPECT_FALSE(ExpandFileMaskMacros("%arcmail% *.pkt", out));
    EXPECT_EQ(out, "*.su? *.mo? *.tu? *.we? *.th? *.fr? *.sa? *.pkt");
    EXPECT_TRUE(ExpandFileMaskMacros("*.tic %FripMail%", out));
    EXPECT_EQ(out, "*.tic *.rip *.riz *.rif");
}

} // namespace
