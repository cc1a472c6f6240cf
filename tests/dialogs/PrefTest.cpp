/*
 * Checks the preferences dialog against a settings file made for each test. The fixture writes the
 * file and opens it as the in-memory ini; the tests press the dialog's buttons and compare the
 * colours held by the form or the values that reach the disk. To read a value from disk the ini is
 * closed, the crudini program is asked, and the ini is opened again.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include <cstdio>
#include <fstream>

#include "config/ini/MemVorIni.h"
#include "dialogs/pref.h"
#include "tests/dialogs/DialogsTestEnv.h"
#include "tests/support/TempDir.h"
#include "widgets/TColors.h"

namespace {

// The settings of a mailer.ini of the test's own, written back at the end.
class Preferences : public ::testing::Test {
protected:
    // The temporary stream closes at the end of its statement, so the text is on disk when
    // InitMemVorIni opens the file.
    Preferences() {
        std::ofstream(Ini()) << "[Colors]\r\nInfoPanel=123456\r\n[Tray]\r\nAlwaysInTray=1\r\n";
        InitMemVorIni(Ini());
    }
    // Runs before the members are destroyed, so the ini is written back while its temporary
    // directory still exists.
    ~Preferences() override { (void)DoneMemVorIni(); }

    std::string Ini() const { return dir / "mailer.ini"; }
    // What crudini reads back from the written file.
    std::string IniValue(const char* section, const char* key) {
        // Settings still held in memory must reach the file before another program reads it; false
        // is the expected answer.
        EXPECT_FALSE(DoneMemVorIni());
        // The path is quoted for the shell, but section and key are not, so they must be plain
        // words.
        std::string command = "crudini --get '" + Ini() + "' " + section + " " + key;
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buf[256];
            while (size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
            ::pclose(pipe);
        }
        // Opened again because the test may go on using the settings and the destructor closes the
        // ini once more.
        InitMemVorIni(Ini());
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        // Empty if the command could not be started or printed nothing.
        return out;
    }
    void SelectTarget(TPreferences& form, TColorTarget target) {
        // The box index is the number of the target, so the entries must stand in the order of
        // TColorTarget.
        Part<QComboBox>(&form, "cbColorTarget")->setCurrentIndex(int(target));
    }

    TempDir dir;
    TStandInDlgServices services;
};

} // namespace

TEST_F(Preferences, PresetsSetTheSelectedTargetOnly) {
    struct Case {
        TColorTarget target;
        std::array<uint32_t, 2> defaults, system;
    };
    // InfoPanel has 0 as its second colour in both presets, in line with its hidden pnForeColor
    // button.
    const Case cases[] = {
        {TColorTarget::Gauge, {0x0000FFFF, 0}, {clWindow, clWindowText}},
        {TColorTarget::Logger, {clBtnFace, clWindowText}, {clBtnFace, clWindowText}},
        {TColorTarget::BadWazoo, {clYellow, clBlack}, {clWindow, clWindowText}},
        {TColorTarget::InfoPanel, {clLime, 0}, {clInfoBk, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.target));
        TPreferences form(0);
        const TPrefColors before = form.Colors();
        SelectTarget(form, c.target);
        Part<QPushButton>(&form, "bDefaultColors")->click();
        // Starts as a copy of the colours before the click, with one target's pair replaced, so a
        // preset that touched another target would fail the comparison.
        TPrefColors expected = before;
        expected[size_t(c.target)] = c.defaults;
        EXPECT_EQ(form.Colors(), expected);
        Part<QPushButton>(&form, "bSystemColors")->click();
        expected[size_t(c.target)] = c.system;
        EXPECT_EQ(form.Colors(), expected);
        EXPECT_EQ(Part<QPushButton>(&form, "pnForeColor")->isHidden(), c.target == TColorTarget::InfoPanel);
    }
}

TEST_F(Preferences, AnInfoPanelColourIsStoredOnOkAndKeptOnCancel) {
    // Cancel goes first, so its check meets the fixture's value and not one stored by the OK pass.
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        services.Colors.push_back(0x00112233);
        TPreferences form(0);
        form.show();
        SelectTarget(form, TColorTarget::InfoPanel);
        Part<QPushButton>(&form, "pnBackColor")->click();
        Part<QPushButton>(&form, ok ? "bOK" : "bCancel")->click();
        // The colour 0x00112233 is stored as the six hex digits "112233".
        EXPECT_EQ(IniValue("Colors", "InfoPanel"), ok ? "112233" : "123456");
    }
}

TEST_F(Preferences, SwitchesAndLanguageGoBackOnOk) {
    int32_t language = 1;
    OnNextModal([](QWidget* form) {
        Part<QCheckBox>(form, "cbAlwaysInTray")->click();
        Part<QCheckBox>(form, "cbUseSpace")->click();
        Part<QCheckBox>(form, "cbSessionOkFlag")->click();
        EXPECT_EQ(Part<QComboBox>(form, "cbLanguage")->currentIndex(), 1);
        Part<QComboBox>(form, "cbLanguage")->setCurrentIndex(0);
        Part<QPushButton>(form, "bOK")->click();
    });
    ASSERT_TRUE(EditPreferences(language));
    EXPECT_EQ(language, 0);
    // AlwaysInTray is 1 in the file, so one click gives 0. UseSpace and SessionOKFlag have no
    // entry there, so their results also show the defaults: one click turns UseSpace off and
    // SessionOKFlag on.
    EXPECT_EQ(IniValue("Tray", "AlwaysInTray"), "0");
    EXPECT_EQ(IniValue("Main", "UseSpace"), "0");
    EXPECT_EQ(IniValue("Main", "SessionOKFlag"), "1");
    EXPECT_EQ(IniValue("Main", "SessionAbortedFlag"), "0");
    EXPECT_EQ(IniValue("Colors", "InfoPanel"), "123456");
}
