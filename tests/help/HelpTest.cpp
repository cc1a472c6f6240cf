// The user guide behind Help in the process, on the offscreen platform: Help Topics and F1 hand
// the guide's page to the desktop, recorded here instead of opened.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include "app/HelpLanguage.h"
#include "app/HelpTopics.h"
#include "app/MlrForm.h"
#include "app/MsgDispatcher.h"
#include "app/QtUiServices.h"
#include "app/mainwindow/MailerForm.h"
#include "app/mainwindow/MailerForms.h"
#include "config/ini/MemVorIni.h"
#include "config/ini/RegSwitches.h"
#include "config/records/AltRecs.h"
#include "config/store/CfgStore.h"
#include "config/store/CfgUi.h"
#include "core/base/LngTools.h"
#include "core/base/Notices.h"
#include "core/ui/HelpFiles.h"
#include "core/ui/qeHHInt.h"
#include "dialogs/Import.h"
#include "dialogs/StartWiz.h"
#include "dialogs/dialup/DialupCfg.h"
#include "dialogs/dialup/LineBits.h"
#include "dialogs/nodelist/AdrIBox.h"
#include "dialogs/nodelist/NdlBrowser.h"
#include "dialogs/nodelist/NodeWizzard.h"
#include "dialogs/nodelist/NodelistCfg.h"
#include "dialogs/pref.h"
#include "dialogs/stupcfg.h"
#include "resources/LngIds.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

namespace fs = std::filesystem;

namespace {

// The guide the build copied beside this program.
fs::path GuidePage(const char* lang) {
    return fs::read_symlink("/proc/self/exe").parent_path() / "help" /
           (std::string("kelvo") + lang + ".html");
}

QUrl PageUrl(const char* lang, const char* anchor = nullptr) {
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(GuidePage(lang).string()));
    if (anchor) url.setFragment(anchor);
    return url;
}

// The main window on a configuration of the defaults, with the help installed as at start-up.
class Help : public ::testing::Test {
protected:
    Help() : registry("KELVO_REGISTRY", dir / "registry.ini") {}
    void SetUp() override {
        SetLanguage(0);
        home = dir / "home";
        fs::create_directories(home);
        std::ofstream(dir / "mailer.ini")
            << "[Paths]\r\nHomeDir=" << home << "\r\nConfig=" << home << "\r\nLogs=" << home
            << "/Logs\r\nFlags=" << home << "/flags\r\n[Interface]\r\nLanguage=0\r\n";
        TCfgDirs dirs;
        dirs.Home = home;
        dirs.Config = home;
        ASSERT_TRUE(InitConfigDirs(dirs));
        SetCfgUi({.AskMasterPassword = {}, .RunStartWizard = [] {}});
        ASSERT_TRUE(LoadConfig());
        ASSERT_TRUE(InitAltConfigDir({.Dir = home, .SaveAtExit = false, .IniConfig = std::nullopt}));
        LoadAltConfig();
        InitMemVorIni(dir / "mailer.ini");
        CreateMsgDispatcher();
        InstallHelp();
        SetHelpPageOpener([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        SelectHelpLanguage();
        CreateMailerForm();
        form = MainForm();
    }
    void TearDown() override {
        FreeMailerForm();
        RemoveHelp();
        SetHelpPageOpener({});
        FreeMsgDispatcher();
        (void)DoneMemVorIni();
        DoneConfig();
        DoneAltConfig();
        SetCfgUi({});
        SetLanguage(0);
        HelpLcid = 0;
        HelpFile.clear();
    }
    QAction* Action(const char* name) const { return FormAction(form, name); }
    // The page the next help request opened; empty when none was opened in time.
    QUrl NextOpened() {
        const size_t before = opened.size();
        const bool came = WaitUntil([&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return opened.size() > before;
        });
        return came ? opened.back() : QUrl();
    }

    TempDir dir;
    ScopedEnv registry;
    std::string home;
    TMailerForm* form = nullptr;
    std::vector<QUrl> opened;
};

} // namespace

TEST_F(Help, HelpTopicsOpensTheContentsOfTheChosenGuide) {
    // A new mailer.ini disables HTML help, asking for an old help file that is not shipped: the
    // guide is the help all the same.
    ASSERT_FALSE(UseHtmlHelp);
    struct Row {
        const char* stored;
        int32_t interfaceLanguage;
        const char* page;
    } rows[] = {
        {"eng", 1, "eng"},                    // a stored choice holds whatever the interface speaks
        {"rus", 0, "rus"}, {"", 1, "rus"},    // no choice yet: the interface's language
        {"", 0, "eng"},    {"ger", 0, "eng"}, // a language without a guide is not kept
    };
    for (const Row& r : rows) {
        ASSERT_TRUE(SetHelpLng(r.stored));
        SetLanguage(r.interfaceLanguage);
        SelectHelpLanguage();
        ASSERT_TRUE(Action("mhContents")->isEnabled());
        Action("mhContents")->trigger();
        EXPECT_EQ(NextOpened(), PageUrl(r.page)) << r.stored << " " << r.interfaceLanguage;
        EXPECT_EQ(GetHelpLng(), r.page) << r.stored << " " << r.interfaceLanguage;
    }
}

TEST_F(Help, HelpLanguageOffersTheGuidesThereAreAndSwitchesBetweenThem) {
    EXPECT_TRUE(Action("hlEnglish")->isEnabled());
    EXPECT_TRUE(Action("hlRussian")->isEnabled());
    EXPECT_FALSE(Action("hlGerman")->isEnabled());
    EXPECT_TRUE(Action("hlEnglish")->isChecked());

    Action("hlRussian")->trigger();
    EXPECT_TRUE(Action("hlRussian")->isChecked());
    EXPECT_EQ(GetHelpLng(), "rus");
    Action("mhContents")->trigger();
    EXPECT_EQ(NextOpened(), PageUrl("rus"));

    Action("hlEnglish")->trigger();
    EXPECT_EQ(GetHelpLng(), "eng");
    Action("mhContents")->trigger();
    EXPECT_EQ(NextOpened(), PageUrl("eng"));
}

TEST_F(Help, F1InADialogOpensItsSectionOfTheGuide) {
    struct Row {
        const char* anchor;
        std::function<std::unique_ptr<QWidget>()> make;
    } rows[] = {
        {"startup", [] { return std::make_unique<TStartupConfigForm>(); }},
        {"preferences", [] { return std::make_unique<TPreferences>(0); }},
        {"dialup", [] { return std::make_unique<TMainConfigForm>(); }},
        // An element editor of the dial-up configuration, opened from it.
        {"dialup-line-bits", [] { return std::make_unique<TLineBitsEditor>(8, 0, 0); }},
        {"import", [] { return std::make_unique<TImportForm>("Import", 1); }},
        {"import", [] { return std::make_unique<TImportForm>("Import", 2); }},
        {"start-wizard", [] { return std::make_unique<TStartWizzardForm>(); }},
        {"nodelist-browser", [] { return std::make_unique<TNodelistBrowser>(); }},
        {"address-box", [] { return std::make_unique<TFidoAddressInput>("Poll nodes", true, nullptr); }},
        {"node-inspector", [] { return std::make_unique<TNodeWizzardForm>(); }},
        {"nodelist-config", [] { return std::make_unique<TNodeListCfgForm>(); }},
    };
    for (const Row& r : rows) {
        std::unique_ptr<QWidget> dialog = r.make();
        dialog->show();
        // F1 on a control of the dialog, as the user presses it with a control focused.
        auto* control = dialog->findChild<QAbstractButton*>();
        ASSERT_NE(control, nullptr) << r.anchor;
        QTest::keyClick(control, Qt::Key_F1);
        EXPECT_EQ(NextOpened(), PageUrl("eng", r.anchor)) << dialog->objectName().toStdString();
    }
}

// The other ways a user asks for help: a dialog's Help button, and F1 in a question box that
// carries a help context (the master password's).
TEST_F(Help, TheHelpButtonAndAQuestionBoxOpenTheirSections) {
    TStartupConfigForm dialog;
    dialog.show();
    dialog.findChild<QAbstractButton*>("bHelp")->click();
    EXPECT_EQ(NextOpened(), PageUrl("eng", "startup"));
    dialog.close();

    TQtUiServices ui;
    SetUiServices(&ui);
    QTimer::singleShot(0, [] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        QTest::keyClick(box, Qt::Key_F1);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    (void)MsgBoxEx("Set up the master password?", MbYesNo, 0, "Master Password", 2050);
    SetUiServices(nullptr);
    EXPECT_EQ(NextOpened(), PageUrl("eng", "master-password"));
}

TEST_F(Help, HelpWithoutAGuideSaysSoAndOpensNothing) {
    TRecordingUi ui;
    // Pages that failed to load leave only the old help file names, and no such file exists.
    HtmlHelpFailed = true;
    SelectHelpLanguage();
    TStartupConfigForm dialog;
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_F1);
    ASSERT_TRUE(WaitUntil([&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return !ui.Notices.empty();
    }));
    EXPECT_EQ(ui.Notices.back(), LngStr(LngHelpNotInstalled));
    EXPECT_TRUE(opened.empty());
}

// Every section a help context opens is in both guides, under the same anchors, every link
// inside a guide leads to one of its sections and every picture it shows is there.
TEST(HelpGuide, BothGuidesHoldEverySectionTheContextsOpen) {
    std::map<std::string, std::set<std::string>> ids;
    for (const char* lang : {"eng", "rus"}) {
        std::ifstream in(GuidePage(lang));
        ASSERT_TRUE(in) << GuidePage(lang);
        std::stringstream text;
        text << in.rdbuf();
        const std::string page = text.str();
        const std::regex id(R"re(\bid="([^"]+)")re");
        for (auto it = std::sregex_iterator(page.begin(), page.end(), id); it != std::sregex_iterator(); ++it)
            EXPECT_TRUE(ids[lang].insert((*it)[1]).second) << lang << ": anchor " << (*it)[1] << " twice";
        const std::regex link(R"re(href="#([^"]+)")re");
        for (auto it = std::sregex_iterator(page.begin(), page.end(), link); it != std::sregex_iterator();
             ++it)
            EXPECT_TRUE(ids[lang].count((*it)[1])) << lang << ": link to a missing #" << (*it)[1];
        // The pictures it shows were copied beside it.
        const std::regex image(R"re(<img src="([^"]+)")re");
        for (auto it = std::sregex_iterator(page.begin(), page.end(), image); it != std::sregex_iterator();
             ++it)
            EXPECT_TRUE(fs::exists(GuidePage(lang).parent_path() / (*it)[1].str()))
                << lang << ": " << (*it)[1];
    }
    EXPECT_EQ(ids["eng"], ids["rus"]);
    for (const THelpTopic& topic : HelpTopics()) {
        EXPECT_TRUE(ids["eng"].count(std::string(topic.Anchor))) << topic.Context << " " << topic.Anchor;
        EXPECT_TRUE(ids["rus"].count(std::string(topic.Anchor))) << topic.Context << " " << topic.Anchor;
    }
}
