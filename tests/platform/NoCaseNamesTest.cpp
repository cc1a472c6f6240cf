#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/NoCaseNames.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

void Touch(const fs::path& path) {
    std::ofstream(path) << "x";
}

TEST(NoCaseNames, FindsTheExistingCaseAndKeepsOneReadingForThePass) {
    TempDir dir;
    Touch(dir / "139c0001.flo");
    Touch(dir / "139C0002.OUT");
    Touch(dir / "139C0003.bSy");
    fs::create_directory(dir / "139c0004.pnt");
    plat::NoCaseNames names;
    const std::string d = dir.Path().string();
    struct Case {
        const char* Asked;
        std::optional<std::string> Found;
    };
    const Case cases[] = {
        {"139C0001.FLO", "139c0001.flo"}, {"139C0002.OUT", "139C0002.OUT"}, {"139c0002.out", "139C0002.OUT"},
        {"139C0003.BSY", "139C0003.bSy"}, {"139C0004.PNT", "139c0004.pnt"}, {"139C0005.BSY", std::nullopt},
        {"139C0001.FL", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(names.Find(d, c.Asked), c.Found) << c.Asked;
    // A file made in the exact case asked for is always seen, the reading notwithstanding.
    Touch(dir / "139C0005.BSY");
    EXPECT_EQ(names.Find(d, "139C0005.BSY"), "139C0005.BSY");
    // A remembered name that has gone is not given: the directory is read again, and the name in
    // the case it has now is found.
    fs::remove(dir / "139C0003.bSy");
    EXPECT_EQ(names.Find(d, "139c0003.bsy"), std::nullopt);
    fs::remove(dir / "139c0001.flo");
    Touch(dir / "139C0001.Flo");
    EXPECT_EQ(names.Find(d, "139C0001.FLO"), "139C0001.Flo");
    EXPECT_EQ(names.Find(d + "/none", "x"), std::nullopt);
}

// The directories on the way to a pass's names are found once; one that was missing is looked for
// again, so that a point directory made during the pass is walked into.
TEST(NoCaseNames, DirectoriesOnTheWayAreFoundOnceAndMissingOnesAgain) {
    TempDir dir;
    fs::create_directory(dir / "139c0004.pnt");
    plat::NoCaseNames names;
    const std::string d = dir.Path().string();
    EXPECT_EQ(names.FindDir(d, "139C0004.PNT"), "139c0004.pnt");
    EXPECT_EQ(names.FindDir(d, "139C0005.PNT"), std::nullopt);
    fs::create_directory(dir / "139C0005.PNT");
    EXPECT_EQ(names.FindDir(d, "139C0005.PNT"), "139C0005.PNT");
    fs::remove(dir / "139c0004.pnt");
    EXPECT_EQ(names.FindDir(d, "139C0004.PNT"), "139c0004.pnt") << "remembered for the pass";
    EXPECT_EQ(names.Find(d + "/139c0004.pnt", "00000001.OUT"), std::nullopt) << "its files are not there";
}

// Names kept for good follow the directory: a name made in a case of its own after a reading is
// found once the directory's time says it changed; while the time says nothing changed (set
// back here by hand, well in the past) the reading stands and no listing is made again.
TEST(NoCaseNames, NamesThatFollowChangesReadADirectoryAgainOnlyWhenItChanged) {
    TempDir dir;
    const std::string d = dir.Path().string();
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(dir.Path(), past);
    plat::NoCaseNames names(true);
    EXPECT_EQ(names.Find(d, "139C0001.UDL"), std::nullopt);
    Touch(dir / "139c0001.udl");
    EXPECT_EQ(names.Find(d, "139C0001.UDL"), "139c0001.udl") << "the directory changed";
    fs::remove(dir / "139c0001.udl");
    fs::last_write_time(dir.Path(), past);
    EXPECT_EQ(names.Find(d, "139C0001.UDL"), std::nullopt);
    Touch(dir / "139c0002.udl");
    fs::last_write_time(dir.Path(), past);
    EXPECT_EQ(names.Find(d, "139C0002.UDL"), std::nullopt) << "the reading stands while the time does";
    EXPECT_EQ(names.Find(d, "139c0002.udl"), "139c0002.udl") << "the exact name is always tried";
    EXPECT_EQ(names.FindDir(d, "139C0002.UDL"), std::nullopt) << "no directory is remembered";
}

} // namespace
