#pragma once
// The station's program on a display of its own, run as a user runs it: the xcb platform with a
// tray, English captions, the window at a known place and size. The scenario reaches it only
// from outside: key presses, clicks, window titles, the screen and the station's files.

#include <set>
#include <string>

#include "tests/e2e/Station.h"
#include "tests/e2e/window/XDisplay.h"

inline constexpr const char* MainTitleRegex = "^Tamrel \\[Main\\]";
inline constexpr const char* PollsTitle = "Tamrel [Main] - Poll Manager";
inline constexpr const char* OutboundTitle = "Tamrel [Main] - Outbound Manager";
inline constexpr const char* DaemonTitle = "Tamrel [Main] - TCP/IP Daemon";
// The prompt of the master password, at a start on an enciphered config.bin and before the
// master password is changed or removed.
inline constexpr const char* PasswordPromptRegex = "^Enter Tamrel mailer Password$";

class TWindowStation {
public:
    TWindowStation();

    // Appends lines (with "\r\n" ends) to mailer.ini before the start.
    void AddIni(const std::string& text);
    // Starts the program and waits for its main window; false with the reason when it did not
    // show.
    [[nodiscard]] bool Start();
    // The two halves of Start, for a start that asks something before its window shows: the
    // program started, then the wait for its main window.
    [[nodiscard]] bool Launch();
    [[nodiscard]] bool WaitForMain();
    // System -> Exit by its key, then the checks of a clean stop.
    void ExitByMenu();
    // The window's title is that of the view within the bound, else the title it has.
    [[nodiscard]] bool ShowsView(const std::string& title) const;

    // The titles the window shows after each of that many presses of Ctrl+Tab, which walks the
    // tabs: the views there are. A line's status replaces the title of the view shown whenever
    // it changes, so the title before the first press says nothing.
    [[nodiscard]] std::set<std::string> ViewsSeen(int presses) const;

    // Destroyed after the station, whose program it shows.
    TXDisplay Display;
    TStation Station;
    std::string Main;
};

// The scenario is skipped with the reason when a tool of the display is missing.
#define SKIP_WITHOUT_WINDOW_TOOLS()                                                                          \
    if (const std::string missing = MissingWindowTools(); !missing.empty())                                  \
    GTEST_SKIP() << "missing " << missing << " (scripts/deps --test installs them)"
