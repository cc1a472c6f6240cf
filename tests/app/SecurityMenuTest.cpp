// The Config menu's security items on the main window, triggered by their names.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>

#include "app/MlrForm.h"
#include "app/MsgDispatcher.h"
#include "app/mainwindow/MailerForm.h"
#include "config/ini/MemVorIni.h"
#include "config/records/AltRecs.h"
#include "config/records/CfgContainer.h"
#include "config/store/CfgStore.h"
#include "config/store/CfgUi.h"
#include "core/base/LngTools.h"
#include "core/base/Messages.h"
#include "core/threads/FatalRestart.h"
#include "engine/outbound/Outbound.h"
#include "resources/LngIds.h"
#include "tests/app/WindowHome.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Runs act on the modal dialog of that name once it is shown.
void OnModal(const char* name, std::function<void(QWidget*)> act) {
    // Polls every 5 ms, since the dialog is opened later by a trigger() that blocks until it
    // closes; call OnModal before that trigger. The name is kept as a pointer, so pass a string
    // literal.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, name, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != name) return;
        // Stopped before act runs: act may enter another event loop, where a running timer would
        // call it a second time.
        timer->stop();
        // Deleting the timer directly would destroy it, and this lambda with it, in the middle of
        // its own signal.
        timer->deleteLater();
        act(modal);
    });
    timer->start(5);
}

class SecurityMenu : public WindowHomeTest {
protected:
    // The order matters: the ini file is written before LoadHome reads the home, and the window
    // opens on the loaded configuration.
    void SetUp() override {
        EnsureWindowTestApplication();
        SetLanguage(0);
        ExitRequested = false;
        WriteHomeIni("[Main]\r\nDefaultZone=2\r\n");
        // A fatal failure inside LoadHome leaves just that function; the macro makes SetUp stop as
        // well.
        ASSERT_NO_FATAL_FAILURE(LoadHome());
        OpenWindow();
    }
    // Undoes SetUp backwards, the window before the data it shows. The starter is cleared because
    // a test's lambda refers to locals that no longer exist here.
    void TearDown() override {
        CloseWindow();
        UnloadHome();
        SetNewCopyStarter(nullptr);
        ExitRequested = false;
    }
    QAction* Action(const char* name) const { return FormAction(form, name); }

    TRecordingUi ui;
};

TEST_F(SecurityMenu, TheMasterPasswordItemsFollowTheKey) {
    for (bool keySet : {false, true}) {
        {
            // The inner block gives the configuration lock back before the menu's handler runs.
            TCfgLock lock;
            TCfgKey key{};
            key.fill(keySet ? 0x5a : 0);
            Cfg().SetKey(keySet ? key.data() : nullptr);
        }
        // Raises the signal without popping the menu up, which is enough to have the items enabled
        // or disabled for the current key.
        QMetaObject::invokeMethod(form->findChild<QMenu*>("mcMasterPassword"), "aboutToShow");
        EXPECT_EQ(Action("mcMasterPwdCreate")->isEnabled(), !keySet);
        EXPECT_EQ(Action("mcMasterPwdChange")->isEnabled(), keySet);
        EXPECT_EQ(Action("mcMasterPwdRemove")->isEnabled(), keySet);
    }
}

TEST_F(SecurityMenu, ConfigPasswordsOpensTheNodePasswords) {
    QString shown;
    // The name is recorded only if the dialog really opens; Cancel then lets trigger() return.
    OnModal("PwdForm", [&](QWidget* modal) {
        shown = modal->objectName();
        modal->findChild<QAbstractButton*>("bCancel")->click();
    });
    ASSERT_TRUE(Action("mcPasswords")->isEnabled());
    Action("mcPasswords")->trigger();
    EXPECT_EQ(shown, "PwdForm");
}

// A new Outbound is the one the scan reads from the moment OK is pressed.
TEST_F(SecurityMenu, ANewOutboundIsScannedAtOnce) {
    const std::string newOutbound = dir / "new-out";
    fs::create_directories(newOutbound);
    // The file name holds net and node as four hex digits each, so 00010002 is net 1, node 2. With
    // DefaultZone=2 from SetUp this becomes 2:1/2, the address looked up below. An empty file is
    // enough for the node to be listed.
    std::ofstream(dir / "new-out/00010002.clo") << "";
    InitOutbound();
    OnModal("PathNamesForm", [&](QWidget* modal) {
        auto* grid = modal->findChild<QAbstractItemView*>("gPaths");
        // Row 5 of the grid is the outbound path; row 0, used further down, is the home directory.
        grid->model()->setData(grid->model()->index(5, 0), QString::fromStdString(newOutbound), Qt::EditRole);
        modal->findChild<QAbstractButton*>("bOK")->click();
    });
    Action("mcPathnames")->trigger();
    // Unlike a new home directory, a new outbound takes effect in the running program.
    EXPECT_FALSE(ExitRequested.load());
    ASSERT_NE(Outbound(), nullptr);
    EXPECT_EQ(Outbound()->Paths().Root, newOutbound);
    std::unique_ptr<TOutNodeColl> nodes = Outbound()->GetOutColl(false);
    EXPECT_TRUE(nodes && nodes->Find(TFidoAddress{2, 1, 2, 0}));
    DoneOutbound();
}

// With a master key the links are opened only after the current master password; giving up at
// the prompt closes the program and shows no link.
TEST_F(SecurityMenu, EncryptedLinksAskTheMasterPasswordFirst) {
    {
        TCfgLock lock;
        TCfgKey key{};
        key.fill(0x5a);
        Cfg().SetKey(key.data());
    }
    std::vector<QString> shown;
    OnModal("SinglePasswordForm", [&](QWidget* modal) {
        shown.push_back(modal->objectName());
        // Gives up at the prompt instead of entering a password.
        modal->findChild<QAbstractButton*>("bExit")->click();
    });
    Action("maEncryptedLinks")->trigger();
    EXPECT_EQ(shown, std::vector<QString>{"SinglePasswordForm"});
    EXPECT_TRUE(ExitRequested.load());
}

// A new home directory: mailer.ini holds it before a new copy is started with a 2000 ms delay,
// and this copy is asked to end.
TEST_F(SecurityMenu, ANewHomeDirectoryRestartsTheProgramOnIt) {
    // Not created here: the directory check at the end proves that the program makes it.
    const std::string newHome = dir / "new-home";
    std::string word, iniAtStart;
    // Stands in for starting a process. It reads mailer.ini at the very moment of the start, so
    // the text it keeps shows what was already on disk by then; true reports that the new copy
    // started.
    SetNewCopyStarter([&](const std::string& delayWord) {
        word = delayWord;
        std::ifstream in(dir / "mailer.ini");
        iniAtStart.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return true;
    });
    OnModal("PathNamesForm", [&](QWidget* modal) {
        auto* grid = modal->findChild<QAbstractItemView*>("gPaths");
        grid->model()->setData(grid->model()->index(0, 0), QString::fromStdString(newHome), Qt::EditRole);
        modal->findChild<QAbstractButton*>("bOK")->click();
    });
    Action("mcPathnames")->trigger();
    EXPECT_EQ(word, "delay2000");
    EXPECT_NE(iniAtStart.find("HomeDir=" + newHome), std::string::npos) << iniAtStart;
    EXPECT_TRUE(fs::is_directory(newHome));
    EXPECT_TRUE(ExitRequested.load());
    ASSERT_FALSE(ui.Notices.empty());
    EXPECT_EQ(ui.Notices.back(), LngStr(LngHomeDirChanged));
}

} // namespace
