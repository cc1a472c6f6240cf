// The language switched in Config -> Preferences while the program runs: the window's captions
// are Russian at once, with no restart, and English again after the switch back.

#include <gtest/gtest.h>

#include "tests/e2e/window/WindowStation.h"
#include "tests/support/WaitFor.h"

namespace {

// Config -> Preferences by the keyboard (the menu's key is that of its caption's language), the language box
// reached by Tab (after the page's tab and its five check boxes), the other language taken, OK by Return.
void SwitchLanguage(TWindowStation& window, const char* configKey, const std::string& dialogTitle,
                    const char* direction) {
    TXDisplay& display = window.Display;
    display.Keys(window.Main, {configKey, "Down", "Down", "Down", "Down", "Down", "Return"});
    const std::string dialog = display.WaitForWindowTitled(dialogTitle);
    ASSERT_FALSE(dialog.empty()) << "no dialog \"" << dialogTitle << "\"";
    display.Keys(dialog, {"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", direction, "Return"});
    ASSERT_TRUE(WaitUntil([&] { return display.Title(dialog) != dialogTitle; }, std::chrono::seconds(30)));
}

} // namespace

TEST(WindowLanguage, PreferencesSwitchTheCaptionsWithoutARestart) {
    SKIP_WITHOUT_WINDOW_TOOLS();
    TWindowStation window;
    ASSERT_TRUE(window.Start());
    ASSERT_TRUE(window.ShowsView(PollsTitle));

    SwitchLanguage(window, "alt+c", "Preferences", "Down");
    const std::string russianPolls = "Tamrel [Главное] - Менеджер опросов";
    EXPECT_TRUE(window.ShowsView(russianPolls));
    EXPECT_EQ(window.ViewsSeen(2),
              (std::set<std::string>{russianPolls, "Tamrel [Главное] - Менеджер исходящих"}));

    SwitchLanguage(window, "alt+Cyrillic_en", "Параметры", "Up");
    EXPECT_TRUE(window.ShowsView(PollsTitle));
    EXPECT_EQ(window.ViewsSeen(2), (std::set<std::string>{PollsTitle, OutboundTitle}));

    window.ExitByMenu();
}
