/*
 * Works the dial-up dialog by its buttons and checks what they do to the lists, what OK saves and
 * which messages it posts. Some tests open it through ConfigureDialup and act from a handler
 * queued beforehand; others build the form, click on it and read its lists directly. A handler for
 * an inner dialog has to be set before the click that opens it, since that click returns only once
 * the dialog is closed. Where saving matters, the configuration is backdated first and its time
 * compared afterwards.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "config/store/CfgStore.h"
#include "core/base/MessageIds.h"
#include "dialogs/dialup/DialupCfg.h"
#include "engine/events/ActiveEvents.h"
#include "tests/dialogs/dialup/DialupTestEnv.h"
#include "widgets/AdvGrid.h"

namespace {

class DialupConfig : public DialupTest {
protected:
    static void ShowTab(TMainConfigForm& form, TDialupTab tab) {
        Part<QTabWidget>(&form, "pcMain")->setCurrentIndex(int(tab));
    }
    static QTreeWidget* View(TMainConfigForm& form, const char* name) {
        return Part<QTreeWidget>(&form, name);
    }
    // Edit, Copy, Delete and Default work on the current item, so it has to be set before they are
    // clicked. Rows count from 0 here, unlike those of the grids, which have a header.
    static void Select(TMainConfigForm& form, const char* view, int row) {
        View(form, view)->setCurrentItem(View(form, view)->topLevelItem(row));
    }
    static std::string Cell(TMainConfigForm& form, const char* view, int row, int col) {
        QTreeWidgetItem* item = View(form, view)->topLevelItem(row);
        return item ? item->text(col).toStdString() : "<no row>";
    }
    static bool Enabled(TMainConfigForm& form, const char* button) {
        return Part<QPushButton>(&form, button)->isEnabled();
    }
    // The count is copied out under the lock, so the caller holds nothing afterwards.
    static int64_t Modems() {
        TCfgLock lock;
        return Cfg().Modems->Count();
    }
    int Posted(uint32_t msg) { return Sink->Count(msg); }
};

// The polls are told after each accepted OK, while saving and rereading the overrides wait for a
// real change.
TEST_F(DialupConfig, OkWithoutAChangeSavesNothingButTellsThePolls) {
    BackdateConfig();
    const auto before = ConfigTime();
    OnNextModal([](QWidget* form) { Click(form, "bOK"); });
    EXPECT_TRUE(ConfigureDialup());
    EXPECT_EQ(ConfigTime(), before);
    EXPECT_EQ(Posted(WM_REVALIDATE_POLLS), 1);
    EXPECT_EQ(Posted(WM_IMPORT_DIALUP_OVERRIDES), 0);
    EXPECT_FALSE(TakeEventsChanged());
}

TEST_F(DialupConfig, AChangeIsSavedAndTheOverridesReread) {
    struct Case {
        const char* what;
        std::function<void(TMainConfigForm&)> change;
        // How many modems the case adds to those it found.
        int64_t addedModems;
    };
    const Case cases[] = {
        {"copy of the modem",
         [](TMainConfigForm& form) {
             ShowTab(form, TDialupTab::Modems);
             Select(form, "lvModems", 0);
             Click(&form, "bCopy");
         },
         1},
        {"auxiliary nodes file",
         [](TMainConfigForm& form) { Part<QLineEdit>(&form, "ilAuxFile")->setText(" nodes.txt "); }, 0},
        {"default modem made anew",
         [](TMainConfigForm& form) {
             ShowTab(form, TDialupTab::Modems);
             Select(form, "lvModems", 0);
             Click(&form, "bCopy");
             // Row 1 is not the default, so bDefault can be clicked; the index 1 is what must be
             // found after the reload.
             Select(form, "lvModems", 1);
             Click(&form, "bDefault");
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reload();
        BackdateConfig();
        const auto before = ConfigTime();
        // Taken anew for each case, because the copy saved by the first one is still there in the
        // later ones.
        const int64_t modems = Modems();
        // Empties the sink, so that the one message counted below belongs to this case.
        Sink->Take();
        {
            TMainConfigForm form;
            c.change(form);
            Click(&form, "bOK");
            EXPECT_EQ(form.result(), QDialog::Accepted);
        }
        EXPECT_NE(ConfigTime(), before);
        EXPECT_EQ(Posted(WM_IMPORT_DIALUP_OVERRIDES), 1);
        Reload();
        EXPECT_EQ(Modems(), modems + c.addedModems);
        TCfgLock lock;
        if (std::string(c.what) == "auxiliary nodes file") {
            // Typed with a blank on either side, which are not stored.
            EXPECT_EQ(Cfg().DialupNodeOvrs->AuxFile, "nodes.txt");
        }
        if (std::string(c.what) == "default modem made anew") {
            EXPECT_EQ(Cfg().Modems->CurrentIndex(), 1);
        }
    }
}

TEST_F(DialupConfig, NewThenCancelLeavesEveryListAsItWas) {
    const std::pair<TDialupTab, const char*> editors[] = {{TDialupTab::Lines, "MailerLineCfgForm"},
                                                          {TDialupTab::Stations, "FidoTemplateEditor"},
                                                          {TDialupTab::Ports, "DeviceConfig"},
                                                          {TDialupTab::Modems, "ModemEditor"},
                                                          {TDialupTab::Restrictions, "RestrictCfgForm"}};
    BackdateConfig();
    const auto before = ConfigTime();
    TMainConfigForm form;
    form.show();
    for (auto [tab, editor] : editors) {
        SCOPED_TRACE(editor);
        ShowTab(form, tab);
        // The number of a tab is also the number of its list.
        const int64_t count = form.Lists().List(int(tab))->Count();
        OnModal(editor, [](QWidget* dialog) { Click(dialog, "bCancel"); });
        Click(&form, "bNew");
        EXPECT_EQ(form.Lists().List(int(tab))->Count(), count);
        // A new element that was cancelled was never part of the list, so it must not turn up as
        // something to undelete.
        EXPECT_FALSE(Enabled(form, "bUndelete"));
    }
    Click(&form, "bOK");
    // Five cancelled additions amount to no change, so even OK leaves the file alone.
    EXPECT_EQ(ConfigTime(), before);
}

TEST_F(DialupConfig, ButtonsFollowTheCurrentElementAndItsList) {
    TMainConfigForm form;
    form.show();
    // One line: it cannot be deleted; lines have no default.
    Select(form, "lvLines", 0);
    EXPECT_TRUE(Enabled(form, "bEdit"));
    EXPECT_FALSE(Enabled(form, "bDelete"));
    EXPECT_FALSE(Enabled(form, "bDefault"));
    // The default modem can be neither deleted nor made the default again.
    ShowTab(form, TDialupTab::Modems);
    Select(form, "lvModems", 0);
    EXPECT_FALSE(Enabled(form, "bDelete"));
    EXPECT_FALSE(Enabled(form, "bDefault"));
    // The copy lands in row 1 and is not the default, which makes both buttons available for it.
    Click(&form, "bCopy");
    Select(form, "lvModems", 1);
    EXPECT_TRUE(Enabled(form, "bDelete"));
    EXPECT_TRUE(Enabled(form, "bDefault"));
    // The popup menu's commands follow the buttons.
    EXPECT_TRUE(Part<QAction>(&form, "miDelete")->isEnabled());
    // The node overrides have buttons of their own.
    ShowTab(form, TDialupTab::Nodes);
    EXPECT_TRUE(Part<QPushButton>(&form, "bNew")->isHidden());
    EXPECT_FALSE(Part<QPushButton>(&form, "bSort")->isHidden());
    EXPECT_TRUE(Enabled(form, "bOvrEdit"));
}

// The list goes from 3 stations to 2 with Delete, to 3 with another copy and to 4 with Undelete,
// so the station that was at index 1 returns at index 3.
TEST_F(DialupConfig, UndeleteBringsTheRemovedStationBackAtTheEndWithItsId) {
    TMainConfigForm form;
    form.show();
    ShowTab(form, TDialupTab::Stations);
    Select(form, "lvStations", 0);
    Click(&form, "bCopy");
    Click(&form, "bCopy");
    // A reference to the form's own list, so it follows every click below.
    const TElementColl& stations = *form.Lists().List(int(TDialupTab::Stations));
    ASSERT_EQ(stations.Count(), 3);
    // Noted before Delete, as the element leaves the list then.
    const int32_t removedId = stations.Element(1)->Id;
    Select(form, "lvStations", 1);
    Click(&form, "bDelete");
    EXPECT_EQ(stations.Count(), 2);
    EXPECT_TRUE(Enabled(form, "bUndelete"));
    // The id of a removed element is not given again.
    Select(form, "lvStations", 0);
    Click(&form, "bCopy");
    // With the id given out again, Undelete would leave two stations with the same one.
    EXPECT_NE(stations.Element(2)->Id, removedId);
    Click(&form, "bUndelete");
    ASSERT_EQ(stations.Count(), 4);
    EXPECT_EQ(stations.Element(3)->Id, removedId);
    EXPECT_FALSE(Enabled(form, "bUndelete"));
}

TEST_F(DialupConfig, ABadOverrideRowKeepsTheDialogOpenOnTheNodesPage) {
    TMainConfigForm form;
    form.show();
    auto* grid = Part<TAdvGrid>(&form, "gdNodes");
    grid->SetRowCount(3);
    grid->SetCellText(1, 1, "2:5020/1");
    grid->SetCellText(2, 1, "7-095-1234567");
    grid->SetCellText(1, 2, "not an address");
    grid->SetCellText(2, 2, "7-095-7654321");
    Click(&form, "bOK");
    EXPECT_NE(form.result(), QDialog::Accepted);
    // The test does not change the page itself, so it is OK that brought this one forward.
    EXPECT_EQ(Part<QTabWidget>(&form, "pcMain")->currentIndex(), int(TDialupTab::Nodes));
    EXPECT_EQ(grid->Row(), 2);
    ASSERT_EQ(Ui.Notices.size(), 1u);
    // Lines are numbered as the rows of the grid, without the header: the bad address is in row 2.
    EXPECT_NE(Ui.Notices[0].find("line 2"), std::string::npos) << Ui.Notices[0];
}

TEST_F(DialupConfig, StaleEventLinksOfALineAreDroppedAndTheEventsTold) {
    {
        TCfgLock lock;
        // An id that belongs to no event.
        Cfg().Lines->At<TLineRec>(0)->EvtIds = {12345};
    }
    (void)TakeEventsChanged();
    OnNextModal([](QWidget* form) {
        // The line has to go through its own editor and be confirmed there; this handler is set
        // before bEdit opens it.
        OnModal("MailerLineCfgForm", [](QWidget* line) { Click(line, "bOK"); });
        Click(form, "bEdit");
        Click(form, "bOK");
    });
    EXPECT_TRUE(ConfigureDialup());
    EXPECT_TRUE(TakeEventsChanged());
    TCfgLock lock;
    EXPECT_TRUE(Cfg().Lines->At<TLineRec>(0)->EvtIds.empty());
}

} // namespace
