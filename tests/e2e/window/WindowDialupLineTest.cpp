// A dial-up line on the simulated modem opened from the Line menu, as a user opens it: its tab
// and view come, the modem is initialised and the line's state file is in the flags directory;
// Line -> Close takes the tab, the view and the state file away again.

#include <gtest/gtest.h>

#include <filesystem>

#include "config/records/Elements.h"
#include "tests/e2e/ModemLine.h"
#include "tests/e2e/window/WindowStation.h"
#include "tests/support/WaitFor.h"

namespace fs = std::filesystem;

namespace {

// The line state files of the flags directory ("active.*").
std::vector<std::string> StateFiles(const TStation& station) {
    std::vector<std::string> found;
    std::error_code error;
    for (fs::directory_iterator it(station.Home() + "/flags", error), end; !error && it != end;
         it.increment(error))
        if (it->path().filename().string().starts_with("active.")) found.push_back(it->path().filename());
    return found;
}

} // namespace

TEST(WindowDialupLine, ALineOpenedFromTheLineMenuClosesWithItsTabAndStateFile) {
    SKIP_WITHOUT_WINDOW_TOOLS();
    TWindowStation window;
    TStation& station = window.Station;
    TModemSim sim(ModemScenarioOf("modem\n"), station.Scratch("modem.lines"));
    PutComPortOnModem(station, sim);
    station.Configure([](TCfgContainer& cfg) {
        auto* line = cfg.Lines->At<TLineRec>(0);
        line->FName = ModemLineName;
        line->LogFName = ModemLineLog;
        cfg.Ports->At<TPortRec>(0)->PortIndex = 0;
    });
    ASSERT_TRUE(window.Start());
    TXDisplay& display = window.Display;
    ASSERT_TRUE(window.ShowsView(PollsTitle));
    EXPECT_TRUE(StateFiles(station).empty());

    // Line -> Open Dial-up Line -> Line 1, by the keyboard.
    display.Keys(window.Main, {"alt+l", "Right", "Return"});
    ASSERT_TRUE(station.WaitForLog(ModemLineLog, " OK\r\n")) << station.LogText(ModemLineLog);
    EXPECT_FALSE(sim.CommandLines().empty());
    EXPECT_TRUE(WaitUntil([&] { return StateFiles(station).size() == 1; })) << station.LogText(ModemLineLog);
    // The line's tab comes first, its view shown: a walk of the tabs ends there again.
    const std::string lineTitle = std::string("Tamrel [Main] - ") + ModemLineName;
    EXPECT_EQ(window.ViewsSeen(3), (std::set<std::string>{PollsTitle, OutboundTitle, lineTitle}));

    // Line -> Close (Ctrl+F3) on the line's view.
    display.Keys(window.Main, {"ctrl+F3"});
    EXPECT_TRUE(WaitUntil([&] { return StateFiles(station).empty(); }, std::chrono::seconds(30)))
        << station.LogText(ModemLineLog);
    EXPECT_TRUE(WaitUntil(
        [&] {
            return window.ViewsSeen(2) == std::set<std::string>{PollsTitle, OutboundTitle};
        },
        std::chrono::seconds(30)));

    window.ExitByMenu();
}
