// The program as a station runs it: started on a home of its own with its line on a simulated
// modem, it opens the line, raises DTR and initialises the modem; SIGTERM stops it in order and
// the line's close drops DTR.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/ModemLine.h"
#include "tests/e2e/Station.h"
#include "tests/support/WaitFor.h"

namespace fs = std::filesystem;

TEST(Station, StartsWithItsModemLineAndStopsCleanlyBySigterm) {
    TStation station;
    TModemSim sim(ModemScenarioOf("modem\n  ident \"E2E modem\"\n"), station.Scratch("modem.lines"));
    PutComPortOnModem(station, sim);
    station.Configure(OpenModemLineAtStart);
    ASSERT_TRUE(station.Start());
    EXPECT_TRUE(station.WaitForLog(ModemLineLog, "Begin v")) << station.LogText(ModemLineLog);
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(station.Flags(std::string("active.") + ModemLineName)); }));
    EXPECT_TRUE(WaitUntil([&] { return sim.Dtr(); }));
    station.Stop();
    EXPECT_TRUE(WaitUntil([&] { return sim.SawEvent("dtr 0"); }));
    EXPECT_FALSE(fs::exists(station.Flags(std::string("active.") + ModemLineName)));
    EXPECT_TRUE(station.WaitForLog(ModemLineLog, " End\r\n", std::chrono::seconds(1)))
        << station.LogText(ModemLineLog);
}
