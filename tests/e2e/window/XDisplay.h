#pragma once
// A display of the scenario's own: Xvfb on a number it picks itself (so that scenarios running
// side by side never meet), with a tray host docked at its bottom edge, driven from outside as a
// user would, by xdotool's key presses and clicks; the screen is read by ImageMagick's grabs.
// Both processes are ended by their pids when the scenario is done.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

// The tools of the window scenarios that are missing, by name; empty when all are there
// (scripts/deps --test installs them).
[[nodiscard]] std::string MissingWindowTools();

class TXDisplay {
public:
    TXDisplay();
    ~TXDisplay();
    TXDisplay(const TXDisplay&) = delete;
    TXDisplay& operator=(const TXDisplay&) = delete;

    // False, with the reason in the test's output, when the display or its tray did not come up.
    [[nodiscard]] bool Up() const { return up_; }
    // ":N", for the DISPLAY of the program.
    [[nodiscard]] const std::string& Name() const { return name_; }

    // The shown windows whose title matches the extended regular expression.
    [[nodiscard]] std::vector<std::string> Windows(const std::string& titleRegex) const;
    // The program's shown windows, its popup menus and its tray icon among them.
    [[nodiscard]] std::vector<std::string> ProgramWindows() const;
    // Waits until at least that many of them are shown: each open menu is a window of its own,
    // so a key meant for a menu waits for it.
    [[nodiscard]] bool
    WaitForProgramWindows(size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;
    // The first shown window of that title within the bound; empty when none showed.
    [[nodiscard]] std::string WaitForWindow(const std::string& titleRegex,
                                            std::chrono::milliseconds bound = std::chrono::seconds(60)) const;
    // The first shown window of the program with exactly that title within the bound.
    [[nodiscard]] std::string
    WaitForWindowTitled(const std::string& title,
                        std::chrono::milliseconds bound = std::chrono::seconds(60)) const;
    // Waits until no shown window has that title.
    [[nodiscard]] bool WaitWindowGone(const std::string& titleRegex,
                                      std::chrono::milliseconds bound = std::chrono::seconds(30)) const;
    [[nodiscard]] std::string Title(const std::string& window) const;
    [[nodiscard]] bool WaitForTitle(const std::string& window, const std::string& title,
                                    std::chrono::milliseconds bound = std::chrono::seconds(30)) const;

    // Keys to the window as xdotool names them ("F5", "ctrl+Tab", "alt+x").
    void Keys(const std::string& window, const std::vector<std::string>& keys) const;
    void Type(const std::string& window, const std::string& text) const;
    // A click of the left button at the point of the window.
    void Click(const std::string& window, int x, int y) const;
    // A click on the OK button of one of the program's dialogs, found from the dialog's bottom
    // right corner: their grids keep Return for their cells, so Return does not reach OK.
    void ClickOk(const std::string& dialog) const;
    // A click on the program's icon in the tray, once it is there; false when it never came.
    [[nodiscard]] bool ClickTrayIcon() const;

    // How many pixels of the window have the colour (0xRRGGBB): a probe of a colour, never a
    // comparison of pictures.
    [[nodiscard]] int64_t PixelsOfColour(const std::string& window, uint32_t rgb) const;

    struct TGeometry {
        int X = 0, Y = 0, Width = 0, Height = 0;
    };
    // The window's place on the screen and its size.
    [[nodiscard]] TGeometry Geometry(const std::string& window) const;

    // The whole screen, popup menus included, as artefacts/window/NAME.png of the build for
    // people to look at (never compared); false when the grab failed.
    bool Screenshot(const std::string& name) const;

private:
    // The program's icon in the tray with its place; empty while there is none.
    std::string TrayIcon(TGeometry& at) const;
    // The standard output of a command run on this display, bounded in time.
    std::string Run(const std::string& command) const;

    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> tray_;
    std::string name_;
    bool up_ = false;
};
