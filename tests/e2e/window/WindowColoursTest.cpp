// mailer.ini edited by hand while the program runs: the log pane takes the new background
// colour without a restart. The colour is probed on the screen: how many pixels of the window
// have it, never a comparison of pictures.

#include <gtest/gtest.h>

#include <fstream>

#include "tests/e2e/window/WindowStation.h"
#include "tests/support/WaitFor.h"

TEST(WindowColours, AHandEditOfTheLogColourShowsWithoutARestart) {
    SKIP_WITHOUT_WINDOW_TOOLS();
    TWindowStation window;
    ASSERT_TRUE(window.Start());
    TXDisplay& display = window.Display;
    // The stored colours put blue in the high byte: the default 957664 shows as 647695, and the
    // new 8040C0 as C04080, a colour no other control of the window has.
    constexpr uint32_t before = 0x647695, after = 0xC04080;
    // A pane of a few hundred pixels each way, whatever the style draws around it.
    constexpr int64_t pane = 20000;
    ASSERT_TRUE(WaitUntil([&] { return display.PixelsOfColour(window.Main, before) > pane; },
                          std::chrono::seconds(30)))
        << "the log pane has not the default colour: " << display.PixelsOfColour(window.Main, before);
    EXPECT_EQ(display.PixelsOfColour(window.Main, after), 0);

    std::ofstream(window.Station.Scratch("mailer.ini"), std::ios::app | std::ios::binary)
        << "[Colors]\r\nLoggerBack=8040C0\r\n";
    // The file is looked at about once a second; a loaded machine gets a generous bound.
    EXPECT_TRUE(WaitUntil([&] { return display.PixelsOfColour(window.Main, after) > pane; },
                          std::chrono::seconds(20)))
        << "the new colour did not show: " << display.PixelsOfColour(window.Main, after);
    EXPECT_LT(display.PixelsOfColour(window.Main, before), pane);

    window.ExitByMenu();
}
