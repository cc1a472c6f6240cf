/*
 * Runs a probe program that fails on purpose and checks what it leaves behind. The probe gets its
 * output folder in PROBE_OUT; the tests wait for its exit code, then read traps.log and, where a
 * new copy is expected, the args.txt file which that copy writes. The copy runs on its own, so its
 * file has to be waited for after the probe has ended.
 */
#include <gtest/gtest.h>

#include <filesystem>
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
    std::regex line(
        R"(! \d\d-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-\d{4} \d\d:\d\d:\d\d v1\.0b3:22 )"
        R"(\[TFailingThread\] \?\?\? "GF boom 7"\r\n)");
    // The whole file must match, so a second line from another failing thread would fail the test.
    EXPECT_TRUE(std::regex_match(traps, line)) << traps;
    // The new copy gets "DELAY" and this run's ini switch, nothing else of this run's arguments.
    ASSERT_TRUE(WaitUntil([&] { return !TestFileText(dir / "args.txt").empty(); }));
    // Arguments are joined with "|", which shows that the path with a blank arrived as one
    // argument.
    EXPECT_EQ(TestFileText(dir / "args.txt"), "DELAY|-I:/tmp/with blank/mailer.ini");
}

} // namespace

TEST(FatalRestart, WritesOneTrapsLineAndStartsANewCopy) {
    ExpectOneRestart("1");
}

TEST(FatalRestart, TwoFaultsAtOnceGiveOneLine) {
    ExpectOneRestart("2");
}

TEST(FatalRestart, FreeingARunningThreadNamesItsOwnClass) {
    TempDir dir;
    ChildProcess probe({KELVO_FATAL_PROBE, "destroy"}, {{"PROBE_OUT", dir.Path().string()}});
    auto code = probe.WaitExit();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 1);
    std::string traps = TestFileText(dir / "traps.log");
    EXPECT_NE(
        traps.find("[TSpinningThread] GF Attemt to destroy thread TSpinningThread which is not finished\r\n"),
        std::string::npos)
        << traps;
    // Waits until the new copy has written its arguments, proof that this fault leads to a restart
    // too.
    ASSERT_TRUE(WaitUntil([&] { return !TestFileText(dir / "args.txt").empty(); }));
}

// Without a new copy the station is left without a mailer: the reason must reach traps.log and
// stderr before the program ends.
TEST(FatalRestart, ACopyThatCannotStartIsReportedBeforeTheEnd) {
    TempDir dir;
    std::filesystem::copy_file(KELVO_FATAL_PROBE, dir / "probe");
    // The shell passes the probe's path as $0 and sends its error output to a file. Because of
    // exec the probe replaces the shell, so the exit code read below is the probe's own.
    ChildProcess probe(
        {"/bin/sh", "-c", "exec \"$0\" unstartable 2>\"$PROBE_OUT/stderr.txt\"", dir / "probe"},
        {{"PROBE_OUT", dir.Path().string()}});
    auto code = probe.WaitExit();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 1);
    std::string traps = TestFileText(dir / "traps.log");
    // Two lines in this order: first the fault itself, then the reason why no copy started.
    std::regex lines(R"(! [^\r\n]+ \[TFailingThread\] \?\?\? "GF boom 7"\r\n)"
                     R"(! [^\r\n]+ \[TFailingThread\] No new copy could be started: SYS00005 [^\r\n]*)"
                     R"(\(Permission denied\)\r\n)");
    EXPECT_TRUE(std::regex_match(traps, lines)) << traps;
    std::string err = TestFileText(dir / "stderr.txt");
    EXPECT_NE(err.find("[TFailingThread] ??? \"GF boom 7\"\n"), std::string::npos) << err;
    EXPECT_NE(err.find("No new copy could be started: SYS00005 "), std::string::npos) << err;
}
