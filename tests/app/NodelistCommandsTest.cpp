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
#include "tests/app/WindowHome.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TempDir.h"
#include "widgets/HistoryLine.h"

namespace fs = std::filesystem;

namespace {

// A configuration of the defaults without a compiled nodelist, and the main window.
class NodelistCommands : public WindowHomeTest {
protected:
    void SetUp() override {
        EnsureWindowTestApplication();
        SetLanguage(0);
        WriteHomeIni();
        // An ASSERT inside LoadHome leaves only that function. The wrapper makes SetUp stop too,
        // before a window is opened on a home that did not load.
        ASSERT_NO_FATAL_FAILURE(LoadHome());
        // The lookup is closed, pointed at a file in this test's home and opened again. Nothing
        // here writes nodelist.bin, so the lookup starts without a compiled list.
        DoneNdlUtil();
        SetNodelistFile((fs::path(home) / "nodelist.bin").string());
        InitNdlUtil();
        OpenWindow();
    }
    void TearDown() override {
        // Undone in reverse: the window goes before the lookup and the configuration it was opened
        // over.
        CloseWindow();
        DoneNdlUtil();
        SetNodelistFile("");
        UnloadHome();
    }

    // Collects the notices the commands give, so a test can read them as text with nobody there to
    // close a box.
    TRecordingUi ui;
};

} // namespace

TEST_F(NodelistCommands, EachItemOpensItsDialog) {
    const std::pair<const char*, const char*> items[] = {{"mcNodelist", "NodeListCfgForm"},
                                                         {"maNodes", "NodeWizzardForm"}};
    for (const auto& [item, dialog] : items) {
        SCOPED_TRACE(item);
        QString shown;
        // The answer is set up before the trigger, since the check right after the trigger expects
        // the dialog to have been shown and cancelled already.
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
    // Plays the user in the address box: checks which box came up, types an address and confirms
    // it. The notice expected below must repeat exactly that address.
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
