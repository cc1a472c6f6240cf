// Config -> Events, Polls and Externals in the main window: each opens its dialog, and the
// External Tools menu shows what the externals dialog stored as soon as it closes.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTabWidget>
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
#include "tests/app/WindowHome.h"
#include "tests/support/TempDir.h"
#include "widgets/AdvGrid.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own home and an open main window, and closes the window before the home is
// unloaded.
class ConfigCommands : public WindowHomeTest {
protected:
    void SetUp() override {
        EnsureWindowTestApplication();
        SetLanguage(0);
        WriteHomeIni();
        // A fatal assertion inside LoadHome leaves only that function; the wrapper ends SetUp too,
        // so no window opens on a half-loaded home.
        ASSERT_NO_FATAL_FAILURE(LoadHome());
        OpenWindow();
    }
    void TearDown() override {
        CloseWindow();
        UnloadHome();
    }
    QStringList ToolItems() const {
        QStringList items;
        for (QAction* item : form->tExternal->actions()) items << item->text();
        return items;
    }
    // The externals dialog from the menu, its tool rows filled, closed with OK.
    void StoreTools(const std::vector<std::pair<std::string, std::string>>& rows) {
        // The callback is set before the action is triggered, because trigger() returns only after
        // the modal dialog has closed. That also keeps the captured reference to rows valid while
        // the callback runs.
        OnNextModal([&rows](QWidget* dialog) {
            dialog->findChild<QTabWidget*>("pcExternals")->setCurrentIndex(4);
            auto* grid = dialog->findChild<TAdvGrid*>("gdExtTools");
            // Tools start at grid row 1, so two tools need a row count of 3 and fill rows 1 and 2.
            grid->SetRowCount(1 + int(rows.size()));
            for (size_t r = 0; r < rows.size(); ++r) {
                grid->SetCellText(1, int(r) + 1, rows[r].first);
                grid->SetCellText(2, int(r) + 1, rows[r].second);
            }
            qobject_cast<QDialog*>(dialog)->accept();
        });
        FormAction(form, "maExternals")->trigger();
    }
};

TEST_F(ConfigCommands, EachCommandOpensItsDialog) {
    const std::pair<const char*, const char*> commands[] = {
        {"maEvents", "EventsForm"}, {"mcPolls", "PollSetupForm"}, {"maExternals", "ExternalsForm"}};
    for (const auto& [action, dialog] : commands) {
        SCOPED_TRACE(action);
        QString shown;
        // Closing without accept() is the cancel path; the check after the loop relies on it to
        // show that none of the three dialogs wrote config.bin.
        OnNextModal([&shown](QWidget* modal) {
            shown = modal->objectName();
            modal->close();
        });
        ASSERT_TRUE(FormAction(form, action)->isEnabled());
        FormAction(form, action)->trigger();
        EXPECT_EQ(shown.toStdString(), dialog);
    }
    EXPECT_FALSE(fs::exists(fs::path(home) / "config.bin")) << "a cancelled dialog saved";
}

TEST_F(ConfigCommands, TheToolsMenuShowsTheStoredToolsAndNoneForBlankRows) {
    EXPECT_EQ(ToolItems(), QStringList{"-none-"});
    // The first row holds nothing but blanks and must be dropped, leaving Editor as the single
    // menu item.
    StoreTools({{"  ", " "}, {"Editor", "/usr/bin/editor notes.txt"}});
    EXPECT_EQ(ToolItems(), QStringList{"Editor"});
    StoreTools({{" ", ""}});
    EXPECT_EQ(ToolItems(), QStringList{"-none-"});
    // The stored list is checked as well, since a "-none-" item alone would not show that the
    // blank row was kept out of it.
    EXPECT_TRUE(MemVorIni()->ExtApps.empty());
}

} // namespace
