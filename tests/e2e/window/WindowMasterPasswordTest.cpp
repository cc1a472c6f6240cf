// The master password as a user sets it up and removes it by the Config menu's keys: once set
// up, the next start asks it before the window shows, refuses a wrong one and opens on the
// right one; once removed (the current one asked first), the following start asks nothing.

#include <gtest/gtest.h>

#include "tests/e2e/window/WindowStation.h"

namespace {

constexpr const char* Password = "kelvo-Master7";
// A notice of the program: its name and the seconds it stays.
constexpr const char* NoticeRegex = "^Tamrel mailer \\([0-9]+\\)$";

// Config -> Master Password by their mnemonics; the submenu opens on its first enabled item and
// each Down goes to the next enabled one, where Return chooses it.
void ChooseMasterPasswordItem(TWindowStation& window, int downs) {
    TXDisplay& display = window.Display;
    const size_t shown = display.ProgramWindows().size();
    display.Keys(window.Main, {"alt+c"});
    ASSERT_TRUE(display.WaitForProgramWindows(shown + 1)) << "the Config menu did not open";
    display.Keys(window.Main, {"m"});
    ASSERT_TRUE(display.WaitForProgramWindows(shown + 2)) << "the Master Password menu did not open";
    for (int i = 0; i < downs; ++i) display.Keys(window.Main, {"Down"});
    display.Keys(window.Main, {"Return"});
}

// The question of the command, answered Yes by its mnemonic.
void AnswerYes(TXDisplay& display, const std::string& captionRegex) {
    const std::string box = display.WaitForWindow(captionRegex, std::chrono::seconds(30));
    ASSERT_FALSE(box.empty()) << "no question " << captionRegex;
    display.Keys(box, {"alt+y"});
    ASSERT_TRUE(display.WaitWindowGone(captionRegex));
}

// The password typed into the prompt and taken by Return.
void AnswerPrompt(TXDisplay& display, const std::string& prompt, const std::string& password) {
    display.Type(prompt, password);
    display.Keys(prompt, {"Return"});
}

// The notice that the command succeeded shows and goes by itself.
void NoticeShownAndGone(TXDisplay& display) {
    EXPECT_FALSE(display.WaitForWindow(NoticeRegex, std::chrono::seconds(30)).empty()) << "no notice";
    EXPECT_TRUE(display.WaitWindowGone(NoticeRegex));
}

} // namespace

TEST(WindowMasterPassword, SetUpItIsAskedAtTheNextStartRemovedItIsNot) {
    SKIP_WITHOUT_WINDOW_TOOLS();
    TWindowStation window;
    TXDisplay& display = window.Display;
    ASSERT_TRUE(window.Start());

    // Set Up, the only item enabled without a key: the question, then the new password twice
    // in the dialog's two fields.
    ChooseMasterPasswordItem(window, 0);
    AnswerYes(display, "^Set Up Tamrel mailer Master Password$");
    const std::string input = display.WaitForWindow("^Enter New Tamrel mailer Master Password$");
    ASSERT_FALSE(input.empty()) << "no dialog for the new password";
    display.Type(input, Password);
    display.Keys(input, {"Tab"});
    AnswerPrompt(display, input, Password);
    ASSERT_TRUE(display.WaitWindowGone("^Enter New Tamrel mailer Master Password$"));
    NoticeShownAndGone(display);
    window.ExitByMenu();

    // The next start asks before its window shows; a wrong password is refused with a message
    // and the prompt stays for the right one.
    ASSERT_TRUE(window.Launch());
    const std::string prompt = display.WaitForWindow(PasswordPromptRegex);
    ASSERT_FALSE(prompt.empty()) << "the start asked no master password";
    EXPECT_TRUE(display.Windows(MainTitleRegex).empty()) << "the window showed before the password";
    EXPECT_TRUE(display.Screenshot("master-password-prompt"));
    AnswerPrompt(display, prompt, "wrong-password");
    const std::string refusal = display.WaitForWindow("^Logon Message$", std::chrono::seconds(30));
    ASSERT_FALSE(refusal.empty()) << "a wrong password was not refused";
    display.Keys(refusal, {"Return"});
    ASSERT_TRUE(display.WaitWindowGone("^Logon Message$"));
    EXPECT_TRUE(display.Windows(MainTitleRegex).empty()) << "a wrong password opened the window";
    AnswerPrompt(display, prompt, Password);
    ASSERT_TRUE(window.WaitForMain());

    // Remove, the second enabled item with a key (after Change): the question, then the
    // current password.
    ChooseMasterPasswordItem(window, 1);
    AnswerYes(display, "^Remove Tamrel mailer Master Password$");
    const std::string current = display.WaitForWindow(PasswordPromptRegex, std::chrono::seconds(30));
    ASSERT_FALSE(current.empty()) << "the current password was not asked";
    AnswerPrompt(display, current, Password);
    ASSERT_TRUE(display.WaitWindowGone(PasswordPromptRegex));
    NoticeShownAndGone(display);
    window.ExitByMenu();

    // The following start asks nothing: its window is the first thing it shows.
    ASSERT_TRUE(window.Start());
    EXPECT_TRUE(display.Windows(PasswordPromptRegex).empty());
    window.ExitByMenu();
}
