// A cron application of the configuration: the "Cronner" runs every one whose cron time matches
// as soon as the program has started, and logs its start and its exit code to cronapps.log.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/Station.h"
#include "tests/support/WaitFor.h"

namespace fs = std::filesystem;

TEST(CronApp, AMatchingCronApplicationRunsAtTheStartAndItsExitIsLogged) {
    TStation station;
    const std::string marker = station.Scratch("cron-ran");
    station.Configure([&](TCfgContainer& cfg) {
        cfg.CrnA->Add("* * * * *");
        cfg.CrnB->Add("/bin/sh -c \"echo ran > " + marker + "\"");
        // Only at midnight of 31 December: not now.
        cfg.CrnA->Add("0 0 31 12 *");
        cfg.CrnB->Add("/bin/sh -c \"echo wrong > " + marker + ".wrong\"");
    });
    ASSERT_TRUE(station.Start());
    EXPECT_TRUE(WaitUntil([&] { return TestFileText(marker) == "ran\n"; }, std::chrono::seconds(30)))
        << station.LogText("cronapps.log");
    EXPECT_TRUE(station.WaitForLog("cronapps.log", "exit code = 0")) << station.LogText("cronapps.log");
    station.Stop();
    EXPECT_FALSE(fs::exists(marker + ".wrong"));
}
