#include <gtest/gtest.h>

#include <regex>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

namespace {

void ExpectOneRestart(const std::string& threads) {
    TempDir dir;
    ChildProcess probe({KELVO_FATAL_PROBE, threads}, {{"PROBE_OUT", dir.Path().string()}});
    auto code = probe.WaitExit();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 1);
    std::string traps = TestFileText(dir / "traps.log");
    std::regex line(R"(! \d\d-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-\d{4} \d\d:\d\d:\d\d v1\.0b3:22 )"
                    R"(\[TFailingThread\] \?\?\? "GF boom 7"\r\n)");
    EXPECT_TRUE(std::regex_match(traps, line)) << traps;
    // The new copy gets "DELAY" and this run's ini switch, nothing else of this run's arguments.
    ASSERT_TRUE(WaitUntil([&] { return !TestFileText(dir / "args.txt").empty(); }));
    EXPECT_EQ(TestFileText(dir / "args.txt"), "DELAY|-I:/tmp/with blank/mailer.ini");
}

} // namespace

TEST(FatalRestart, WritesOneTrapsLineAndStartsANewCopy) { ExpectOneRestart("1"); }

TEST(FatalRestart, TwoFaultsAtOnceGiveOneLine) { ExpectOneRestart("2"); }

TEST(FatalRestart, FreeingARunningThreadNamesItsOwnClass) {
    TempDir dir;
    ChildProcess probe({KELVO_FATAL_PROBE, "destroy"}, {{"PROBE_OUT", dir.Path().string()}});
    auto code = probe.WaitExit();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 1);
    std::string traps = TestFileText(dir / "traps.log");
    EXPECT_NE(traps.find("[TSpinningThread] GF Attemt to destroy thread TSpinningThread which is not finished\r\n"),
              std::string::npos)
        << traps;
    ASSERT_TRUE(WaitUntil([&] { return !TestFileText(dir / "args.txt").empty(); }));
}
