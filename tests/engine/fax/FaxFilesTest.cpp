#ifndef KELVO_ENGINE_INTERNAL
#define KELVO_ENGINE_INTERNAL 1
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/text/TimeUtil.h"
#include "engine/fax/FaxFiles.h"
#include "engine/fax/FaxLine.h"
#include "tests/engine/fax/FaxTools.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

uint32_t Dec14() {
    TSystemTime t;
    t.Year = 2026;
    t.Month = 12;
    t.Day = 14;
    t.Hour = 10;
    return SysTimeToUnix(t);
}

std::string Created(const std::string& dir) {
    std::string path;
    auto file = CreateFaxFile(dir, Dec14(), path);
    EXPECT_TRUE(file) << path;
    return fs::path(path).filename().string();
}

} // namespace

// The day's next number follows the highest one found, names compared without regard to case;
// files of other days and names that are no fax file's do not count.
TEST(FaxFilesTest, NextNumberOfTheDay) {
    struct Case {
        std::vector<std::string> Existing;
        std::string Next;
    };
    const std::vector<Case> cases = {
        {{}, "14Dec001.tif"},
        {{"14Dec001.tif", "14Dec002.tif"}, "14Dec003.tif"},
        {{"14DEC001.TIF", "14dec007.Tif"}, "14Dec008.tif"},
        {{"13Dec005.tif", "14Nov009.tif", "14Dec0x1.tif", "14Dec.tif", "14Dec012.txt", "14Dec01.tif"},
         "14Dec001.tif"},
        {{"14Dec999.tif"}, "14Dec1000.tif"},
        {{"14Dec999.tif", "14Dec1000.tif", "14Dec1003.tif"}, "14Dec1004.tif"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        for (const std::string& name : c.Existing) WriteWholeFile(dir / name, "old");
        EXPECT_EQ(Created(dir.Path()), c.Next) << c.Existing.size();
        for (const std::string& name : c.Existing) EXPECT_EQ(ReadWholeFile(dir / name), "old") << name;
    }
}

// A name taken where the look at the directory does not see it is never opened: the next
// number is.
TEST(FaxFilesTest, ATakenNameMovesOnAndTheDirectoryIsMade) {
    TempDir dir;
    fs::create_directories(dir.Path() / "in" / "14Dec001.tif");
    EXPECT_EQ(Created(dir / "in"), "14Dec002.tif");
    EXPECT_EQ(Created(dir / "deep/er"), "14Dec001.tif");
    EXPECT_EQ(FaxFileName(3, 1, 42), "03Jan042.tif");
}

TEST(FaxFilesTest, FaxProgramMacros) {
    EXPECT_EQ(ExpandFaxProgram("view %PATHNAME% in %PATH% as %NAME%%EXT%", "/in/fax/14Dec003.tif"),
              "view /in/fax/14Dec003.tif in /in/fax/ as 14Dec003.tif");
    EXPECT_EQ(ExpandFaxProgram("a %PATH%%NAME% %PATHNAME%%PATHNAME%", "/f/x.tif"), "a /f/x /f/x.tif/f/x.tif");
    EXPECT_EQ(ExpandFaxProgram("plain", "/f/x.tif"), "plain");
}
