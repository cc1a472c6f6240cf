// A crash poll made as a user makes it, for a node of a compiled nodelist: Poll -> Create Crash
// Poll, the address typed into its box; the poll's row answers the information command with its
// window, Poll -> Pause pauses and resumes its node, and Poll -> Delete takes the poll away again.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/e2e/window/WindowStation.h"
#include "tests/support/Holds.h"
#include "tests/support/WaitFor.h"

namespace fs = std::filesystem;

namespace {

// Where the polls list's first row is in the window of 900 by 600 pixels.
constexpr std::pair<int, int> FirstPollRow{40, 79};

void CompileNodelist(TStation& station) {
    fs::create_directories(station.Scratch("nodelist"));
    std::ofstream(station.Scratch("nodelist/nodelist.001"), std::ios::binary)
        << ";A sample net\r\nZone,2,Europe,Somewhere,Zone_Coordinator,-Unpublished-,300,CM\r\n"
           "Host,5020,Sample_Net,Somewhere,Net_Coordinator,7-495-555-0100,33600,CM,XA,V34\r\n"
           ",1,First_Station,Somewhere,Ivan_Petrov,7-495-555-0101,33600,CM,XA,V34\r\n\x1a";
    ChildProcess compiler(
        {KELVO_NODELIST_TOOL, "compile", station.Scratch("nodelist"), station.Home() + "/nodelist.bin"});
    ASSERT_EQ(compiler.WaitExit(std::chrono::seconds(60)), 0);
}

} // namespace

TEST(WindowPolls, ACrashPollFromThePollMenuIsShownAndDeleted) {
    SKIP_WITHOUT_WINDOW_TOOLS();
    TWindowStation window;
    TStation& station = window.Station;
    CompileNodelist(station);
    ASSERT_TRUE(window.Start());
    TXDisplay& display = window.Display;
    ASSERT_TRUE(window.ShowsView(PollsTitle));

    // Poll -> Create Crash Poll (F5) asks for the nodes.
    display.Keys(window.Main, {"F5"});
    const std::string box = display.WaitForWindow("^Poll nodes");
    ASSERT_FALSE(box.empty()) << "the address box did not show";
    display.Type(box, "2:5020/1");
    display.Keys(box, {"Return"});
    ASSERT_TRUE(display.WaitWindowGone("^Poll nodes"));

    EXPECT_TRUE(Holds(station.LogText("polls.log"), "+Poll/Manual  2:5020/1"))
        << station.LogText("polls.log");
    // The row, clicked, answers Poll -> Info (Shift+F5) with its own window. The window's place
    // and size are those of mailer.ini: the first row is below the list's header at the top.
    display.Click(window.Main, FirstPollRow.first, FirstPollRow.second);
    display.Keys(window.Main, {"shift+F5"});
    const std::string info = display.WaitForWindow("^Poll information - 2:5020/1$", std::chrono::seconds(10));
    ASSERT_FALSE(info.empty()) << "no information window for the poll's row";
    display.Keys(info, {"Escape"});
    ASSERT_TRUE(display.WaitWindowGone("^Poll information"));

    // Poll -> Pause (.) on the row pauses its node: the pause marker stands in the outbound, and
    // the same command again takes it away.
    const fs::path marker = fs::path(station.Home()) / "out" / "139C0001.UDL";
    display.Keys(window.Main, {"period"});
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(marker); })) << "the node was not paused";
    display.Keys(window.Main, {"period"});
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(marker); })) << "the node stayed paused";

    // Poll -> Delete (Ctrl+F5): the row is gone, and with it the information.
    display.Keys(window.Main, {"ctrl+F5"});
    EXPECT_TRUE(WaitUntil([&] { return Holds(station.LogText("polls.log"), "-Poll/Deleted  2:5020/1"); }))
        << station.LogText("polls.log");
    display.Click(window.Main, FirstPollRow.first, FirstPollRow.second);
    display.Keys(window.Main, {"shift+F5"});
    EXPECT_TRUE(display.WaitForWindow("^Poll information", std::chrono::seconds(5)).empty())
        << "the deleted poll still has a row";

    window.ExitByMenu();
}
