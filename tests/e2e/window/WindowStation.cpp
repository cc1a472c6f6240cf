/*
 * Runs the station's program on an X display of its own and drives its main window from outside.
 * The constructor prepares only the environment and mailer.ini; Launch starts the program, and
 * WaitForMain stores the window's id in Main. Keys and title reads go through that id, so they
 * need a successful start first.
 */
#include "tests/e2e/window/WindowStation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/WaitFor.h"

TWindowStation::TWindowStation() {
    Station.SetEnv("QT_QPA_PLATFORM", "xcb");
    Station.SetEnv("DISPLAY", Display.Name());
    // No input method or session bus of the machine's reaches the program.
    Station.SetEnv("QT_IM_MODULE", "");
    Station.SetEnv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    Station.SetEnv("XDG_RUNTIME_DIR", Station.Scratch("run"));
    // Clicks at fixed offsets, such as 40,79 for the first poll's row, count on this size.
    AddIni("[Sizes]\r\nMainForm=0,0,900,600,0\r\n[Interface]\r\nLanguage=0\r\n");
}

void TWindowStation::AddIni(const std::string& text) {
    std::ofstream(Station.Scratch("mailer.ini"), std::ios::app | std::ios::binary) << text;
}

bool TWindowStation::Start() {
    return Launch() && WaitForMain();
}

bool TWindowStation::Launch() {
    // A station without config.bin would greet its user with the first-run wizard.
    if (!std::filesystem::exists(Station.Home() + "/config.bin")) Station.Configure([](TCfgContainer&) {});
    // Up is asked first, so nothing is started here when the server or tray failed.
    return Display.Up() && Station.Start();
}

bool TWindowStation::WaitForMain() {
    Main = Display.WaitForWindow(MainTitleRegex);
    if (Main.empty()) ADD_FAILURE() << "the main window did not show\n" << Station.LogText("traps.log");
    return !Main.empty();
}

void TWindowStation::ExitByMenu() {
    Display.Keys(Main, {"alt+x"});
    Station.ExpectStopped();
}

bool TWindowStation::ShowsView(const std::string& title) const {
    if (Display.WaitForTitle(Main, title)) return true;
    ADD_FAILURE() << "the window shows \"" << Display.Title(Main) << "\", not \"" << title << "\"";
    return false;
}

std::set<std::string> TWindowStation::ViewsSeen(int presses) const {
    std::set<std::string> seen;
    for (int i = 0; i < presses; ++i) {
        const std::string before = Display.Title(Main);
        Display.Keys(Main, {"ctrl+Tab"});
        (void)WaitUntil([&] { return Display.Title(Main) != before; }, std::chrono::seconds(10));
        // Inserted even when the wait ran out, as with a single tab; the set folds repeats, so
        // four presses over two tabs give two titles.
        seen.insert(Display.Title(Main));
    }
    return seen;
}
