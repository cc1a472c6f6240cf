// The main window's nodelist commands: each menu item opens its dialog.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>

#include "app/MlrForm.h"
#include "app/MsgDispatcher.h"
#include "app/mainwindow/MailerForm.h"
#include "app/mainwindow/MailerForms.h"
#include "config/ini/MemVorIni.h"
#include "config/nodelist/NodeLookup.h"
#include "config/records/AltRecs.h"
#include "config/store/CfgStore.h"
#include "config/store/CfgUi.h"
#include "core/base/LngTools.h"
#include "resources/LngIds.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TempDir.h"
#include "widgets/HistoryLine.h"

namespace fs = std::filesystem;

namespace {

void EnsureApplication() {
    if (QCoreApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "nodelist-commands-test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Runs act on the next modal dialog once it shows (the command under test runs its loop).
void OnNextModal(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start(5);
}

// A configuration of the defaults without a compiled nodelist, and the main window.
class NodelistCommands : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        SetLanguage(0);
        home = dir / "home";
        fs::create_directories(home);
        std::ofstream(dir / "mailer.ini") << "[Paths]\r\nHomeDir=" << home << "\r\nConfig=" << home
                                          << "\r\nLogs=" << home << "/Logs\r\nFlags=" << home << "/flags\r\n";
        TCfgDirs dirs;
        dirs.Home = home;
        dirs.Config = home;
        ASSERT_TRUE(InitConfigDirs(dirs));
        SetCfgUi({.AskMasterPassword = {}, .RunStartWizard = [] {}});
        ASSERT_TRUE(LoadConfig());
        ASSERT_TRUE(InitAltConfigDir({.Dir = home, .SaveAtExit = false, .IniConfig = std::nullopt}));
        LoadAltConfig();
        InitMemVorIni(dir / "mailer.ini");
        DoneNdlUtil();
        SetNodelistFile((fs::path(home) / "nodelist.bin").string());
        InitNdlUtil();
        CreateMsgDispatcher();
        CreateMailerForm();
        form = MainForm();
    }
    void TearDown() override {
        FreeMailerForm();
        FreeMsgDispatcher();
        DoneNdlUtil();
        SetNodelistFile("");
        (void)DoneMemVorIni();
        DoneConfig();
        DoneAltConfig();
        SetCfgUi({});
    }

    TempDir dir;
    std::string home;
    TMailerForm* form = nullptr;
    TRecordingUi ui;
};

} // namespace

TEST_F(NodelistCommands, EachItemOpensItsDialog) {
    const std::pair<const char*, const char*> items[] = {{"mcNodelist", "NodeListCfgForm"},
                                                         {"maNodes", "NodeWizzardForm"}};
    for (const auto& [item, dialog] : items) {
        SCOPED_TRACE(item);
        QString shown;
        OnNextModal([&shown](QWidget* modal) {
            shown = modal->objectName();
            modal->findChild<QPushButton*>("bCancel")->click();
        });
        ASSERT_TRUE(FormAction(form, item)->isEnabled());
        FormAction(form, item)->trigger();
        EXPECT_EQ(shown, dialog);
    }
}

TEST_F(NodelistCommands, BrowsingWithoutACompiledNodelistSaysSo) {
    FormAction(form, "mtBrowseNodelist")->trigger();
    ASSERT_EQ(ui.Notices.size(), 1u);
    EXPECT_EQ(ui.Notices[0], LngStr(LngNoCompiledNodelist));

    // At an address: the address box first, then the node is not found.
    ui.Notices.clear();
    OnNextModal([](QWidget* box) {
        EXPECT_EQ(box->objectName(), "FidoAddressInput");
        EXPECT_EQ(box->windowTitle().toStdString(), LngStr(LngBrowseNodelistAtCaption));
        box->findChild<THistoryLine*>("hlAddress")->setEditText("2:5020/1");
        box->findChild<QPushButton*>("bOK")->click();
    });
    FormAction(form, "mtBrowseNodelistAt")->trigger();
    ASSERT_EQ(ui.Notices.size(), 1u);
    EXPECT_EQ(ui.Notices[0], FormatLng(LngNodeNotInNodelist, "2:5020/1"));
}
