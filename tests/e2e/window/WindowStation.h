#pragma once
// The station's program on a display of its own, run as a user runs it: the xcb platform with a
// tray, English captions, the window at a known place and size. The scenario reaches it only
// from outside: key presses, clicks, window titles, the screen and the station's files.

#include <string>
#include <vector>

#include "tests/e2e/Station.h"
#include "tests/e2e/window/XDisplay.h"

inline constexpr const char* MainTitleRegex = "^Tamrel \\[Main\\]";
inline constexpr const char* PollsTitle = "Tamrel [Main] - Poll Manager";
inline constexpr const char* OutboundTitle = "Tamrel [Main] - Outbound Manager";
inline constexpr const char* DaemonTitle = "Tamrel [Main] - TCP/IP Daemon";

class TWindowStation {
public:
    TWindowStation();

    // Appends lines (with "\r\n" ends) to mailer.ini before the start.
    void AddIni(const std::string& text);
    // Starts the program and waits for its main window; false with the reason when it did not
    // show.
    [[nodiscard]] bool Start();
    // System -> Exit by its key, then the checks of a clean stop.
    void ExitByMenu();
    // The window's title is that of the view within the bound, else the title it has.
    [[nodiscard]] bool ShowsView(const std::string& title) const;

    // The titles of the views that Ctrl+Tab walks through from the one shown until it is back.
    [[nodiscard]] std::vector<std::string> TabWalk() const;

    // Destroyed after the station, whose program it shows.
    TXDisplay Display;
    TStation Station;
    std::string Main;
};

// The scenario is skipped with the reason when a tool of the display is missing.
#define SKIP_WITHOUT_WINDOW_TOOLS()                                                                          \
    if (const std::string missing = MissingWindowTools(); !missing.empty())                                  \
    GTEST_SKIP() << "missing " << missing << " (scripts/deps --test installs them)"
