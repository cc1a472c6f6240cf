// A door started by the key text that the caller of an incoming call types: the door takes the
// line's device itself (%Z), talks to the caller over the call that stays up, and the line takes
// the port back when it ends.

#include <gtest/gtest.h>

#include "tests/e2e/ModemLine.h"
#include "tests/e2e/Station.h"
#include "tests/support/Holds.h"
#include "tests/support/WaitFor.h"

TEST(Door, TheCallersKeyTextStartsItsDoorOnTheCall) {
    TStation station;
    TModemSim sim(ModemScenarioOf(std::string(AutoAnswer) +
                                  "call in\n  ring 1\n  connect 33600/ARQ/V34\n  wait 300ms\n"
                                  "  inject \"noise GAMES\\r\"\n"),
                  station.Scratch("modem.lines"));
    PutComPortOnModem(station, sim);
    // The door writes to the caller through the device it opens itself; %B is the connect speed.
    const std::string door = "/bin/sh -c \"printf 'DOOR AT %B' > " + sim.SlavePath() + "\" %Z";
    station.Configure([&](TCfgContainer& cfg) {
        OpenModemLineAtStart(cfg);
        cfg.DrsA->Add("BBS");
        cfg.DrsB->Add("/bin/sh -c \"printf WRONG > " + sim.SlavePath() + "\" %Z");
        cfg.DrsA->Add("GAMES");
        cfg.DrsB->Add(door);
    });
    ASSERT_TRUE(station.Start());
    ASSERT_TRUE(station.WaitForLog(ModemLineLog, " OK\r\n")) << station.LogText(ModemLineLog);

    sim.PlayCall("in");
    EXPECT_TRUE(
        WaitUntil([&] { return Holds(sim.DataFromDte(), "DOOR AT 33600"); }, std::chrono::seconds(30)))
        << station.LogText(ModemLineLog);
    EXPECT_TRUE(station.WaitForLog(ModemLineLog, "Exit code = 0")) << station.LogText(ModemLineLog);
    EXPECT_FALSE(Holds(sim.DataFromDte(), "WRONG"));
    // The door kept the call: the line hangs it up itself once the door has ended.
    EXPECT_TRUE(WaitUntil([&] { return sim.SawEvent("hangup"); }, std::chrono::seconds(30)))
        << station.LogText(ModemLineLog);
    station.Stop();
}
