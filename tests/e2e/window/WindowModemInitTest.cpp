// Config -> Dial-up once through its menu key: the init string of the line's modem changed in
// the modem's editor is what the simulated modem is sent when the line is opened from the Line
// menu.

#include <gtest/gtest.h>

#include <algorithm>

#include "config/records/Elements.h"
#include "tests/e2e/ModemLine.h"
#include "tests/e2e/window/WindowStation.h"
#include "tests/support/WaitFor.h"

namespace {

bool Received(const TModemSim& sim, const std::string& command) {
    const std::vector<std::string> lines = sim.CommandLines();
    return std::find(lines.begin(), lines.end(), command) != lines.end();
}

} // namespace

TEST(WindowModemInit, TheInitStringChangedInTheModemsEditorIsSentWhenTheLineOpens) {
    SKIP_WITHOUT_WINDOW_TOOLS();
    TWindowStation window;
    TStation& station = window.Station;
    TXDisplay& display = window.Display;
    TModemSim sim(ModemScenarioOf("modem\n"), station.Scratch("modem.lines"));
    PutComPortOnModem(station, sim);
    station.Configure([](TCfgContainer& cfg) {
        auto* line = cfg.Lines->At<TLineRec>(0);
        line->FName = ModemLineName;
        line->LogFName = ModemLineLog;
        cfg.Ports->At<TPortRec>(0)->PortIndex = 0;
    });
    ASSERT_TRUE(window.Start());

    // Config -> Dial-up (Ctrl+D) opens on its tab bar: three tabs on are the modems, Tab goes to
    // their list and Ctrl+E edits the first.
    display.Keys(window.Main, {"ctrl+d"});
    const std::string dialup = display.WaitForWindow("^Dial-up Configuration$");
    ASSERT_FALSE(dialup.empty()) << "the dial-up dialog did not show";
    display.Keys(dialup, {"Right", "Right", "Right", "Tab", "ctrl+e"});
    const std::string modem = display.WaitForWindow("^Modem configuration");
    ASSERT_FALSE(modem.empty()) << "the modem's editor did not show";
    // "Commands" by its key; the first row is the init string, edited by Return, the new one
    // typed and taken by Return. OK is clicked: the grid keeps Return for its cells.
    display.Keys(modem, {"alt+c", "Return", "ctrl+a"});
    display.Type(modem, "^`ATZ|ATM0L1|");
    display.Keys(modem, {"Return"});
    display.ClickOk(modem);
    ASSERT_TRUE(display.WaitWindowGone("^Modem configuration"));
    display.ClickOk(dialup);
    ASSERT_TRUE(display.WaitWindowGone("^Dial-up Configuration$"));
    EXPECT_FALSE(Received(sim, "ATM0L1"));

    // Line -> Open Dial-up Line -> Line 1, by the keyboard.
    display.Keys(window.Main, {"alt+l", "Right", "Return"});
    EXPECT_TRUE(WaitUntil([&] { return Received(sim, "ATM0L1"); }, std::chrono::seconds(30)))
        << station.LogText(ModemLineLog);
    EXPECT_TRUE(station.WaitForLog(ModemLineLog, " OK\r\n")) << station.LogText(ModemLineLog);

    window.ExitByMenu();
}
