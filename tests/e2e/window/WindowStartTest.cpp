// The program's start as a user sees it: the main window's title and its tabs, walked by
// Ctrl+Tab; the tray icon hiding the window and bringing it back; a second start bringing the
// first one forward and ending by itself, and one with -NEW running beside it.

#include <gtest/gtest.h>

#include <signal.h>

#include "tests/e2e/window/WindowStation.h"
#include "tests/support/Holds.h"
#include "tests/support/WaitFor.h"

TEST(WindowStart, TitleTabsTrayAndSecondStarts) {
    SKIP_WITHOUT_WINDOW_TOOLS();
    TWindowStation window;
    window.Station.CaptureStderr();
    ASSERT_TRUE(window.Start());
    TXDisplay& display = window.Display;
    // No line opens at start: the polls view comes first, then the outbound; the daemon is off.
    EXPECT_TRUE(window.ShowsView(PollsTitle));
    EXPECT_EQ(window.ViewsSeen(4), (std::set<std::string>{PollsTitle, OutboundTitle}));

    // A click on the tray icon hides the window behind it, the next one brings it back.
    ASSERT_TRUE(display.ClickTrayIcon());
    EXPECT_TRUE(display.WaitWindowGone(MainTitleRegex)) << "the window stayed shown";
    ASSERT_TRUE(display.ClickTrayIcon());
    EXPECT_FALSE(display.WaitForWindow(MainTitleRegex, std::chrono::seconds(30)).empty())
        << "the tray did not bring the window back";

    // Hidden in the tray again, the window is brought back by a second start, which ends.
    ASSERT_TRUE(display.ClickTrayIcon());
    ASSERT_TRUE(display.WaitWindowGone(MainTitleRegex));
    auto second = window.Station.StartAnother({});
    EXPECT_EQ(second->WaitExit(std::chrono::seconds(60)), 0);
    EXPECT_FALSE(display.WaitForWindow(MainTitleRegex, std::chrono::seconds(30)).empty())
        << "the second start did not bring the first one forward";
    EXPECT_EQ(display.Windows(MainTitleRegex).size(), 1u);

    // -NEW starts a second copy with a window of its own, which SIGTERM ends cleanly.
    auto another = window.Station.StartAnother({"-NEW"});
    EXPECT_TRUE(WaitUntil([&] { return display.Windows(MainTitleRegex).size() == 2 || !another->Running(); },
                          std::chrono::seconds(60)))
        << "the -NEW copy showed no window";
    another->Signal(SIGTERM);
    EXPECT_EQ(another->WaitExit(std::chrono::seconds(60)), 0);
    EXPECT_TRUE(WaitUntil([&] { return display.Windows(MainTitleRegex).size() == 1; }));

    window.ExitByMenu();
    // The tray icon had a picture to show.
    EXPECT_FALSE(Holds(window.Station.StderrText(), "No Icon set")) << window.Station.StderrText();
}
