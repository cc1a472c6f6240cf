// The main window in the process, on the offscreen platform: found by object names, driven
// through its action names.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "app/MlrForm.h"
#include "app/MsgDispatcher.h"
#include "app/mainwindow/MailerForm.h"
#include "app/mainwindow/MailerForms.h"
#include "app/mainwindow/TransferFigures.h"
#include "config/ini/MemVorIni.h"
#include "config/records/AltRecs.h"
#include "config/records/CfgContainer.h"
#include "config/store/CfgStore.h"
#include "config/store/CfgUi.h"
#include "core/base/LngTools.h"
#include "core/base/MessageIds.h"
#include "core/coll/StringColl.h"
#include "tests/app/OffscreenApp.h"
#include "tests/app/WindowHome.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"
#include "widgets/AdvGrid.h"
#include "widgets/Logger.h"

namespace fs = std::filesystem;

namespace {

// A configuration of the defaults, its mailer.ini, the dispatcher and the main window.
class MainWindow : public WindowHomeTest {
protected:
    // The ini is written before LoadHome, and the window comes last because it needs the loaded
    // home. ASSERT_NO_FATAL_FAILURE leaves SetUp when LoadHome fails fatally, so no window is
    // opened on a half-loaded home.
    void SetUp() override {
        EnsureWindowTestApplication();
        SetLanguage(0);
        WriteIni("[Interface]\r\nLanguage=0\r\n");
        ASSERT_NO_FATAL_FAILURE(LoadHome());
        OpenWindow();
    }
    void TearDown() override {
        // The reverse of SetUp: the window goes before the home it was opened on.
        CloseWindow();
        UnloadHome();
        // A failed ASSERT returns from the test body at once, so a test that switched the language
        // may not reach its own switch back. Resetting here keeps Russian from leaking into later
        // tests of the process.
        SetLanguage(0);
    }
    // Replaces the home's ini and stamps it ahead of the clock. The offset grows by two seconds a
    // call, so the write in SetUp gets now+2, the next now+4 and the one after now+6. Two writes
    // within one tick of the file clock therefore still differ in time.
    void WriteIni(const std::string& more) {
        WriteHomeIni(more);
        // Another program's write: a later time than the one the settings were read at.
        fs::last_write_time(dir / "mailer.ini",
                            fs::file_time_type::clock::now() + std::chrono::seconds(++iniWrites * 2));
    }
    QAction* Action(const char* name) const { return FormAction(form, name); }
    QStringList TabTexts() const {
        QStringList texts;
        for (int i = 0; i < form->MainTabControl->count(); ++i) texts << form->MainTabControl->tabText(i);
        return texts;
    }
    // Every caption the form text sets: menu items, menus, buttons, labels and group boxes.
    std::map<QString, QString> Captions() const {
        // Keyed by object name, so a snapshot in one language can be compared with one in another,
        // control by control. Actions and menus without a name or without text are left out.
        std::map<QString, QString> captions;
        for (QAction* action : form->findChildren<QAction*>())
            if (!action->objectName().isEmpty() && !action->text().isEmpty())
                captions[action->objectName()] = action->text();
        for (QMenu* menu : form->findChildren<QMenu*>())
            if (!menu->objectName().isEmpty() && !menu->title().isEmpty())
                captions[menu->objectName()] = menu->title();
        // A named button is recorded even when its text is empty; the language test would then
        // report it as unchanged.
        for (QPushButton* button : form->findChildren<QPushButton*>())
            if (!button->objectName().isEmpty()) captions[button->objectName()] = button->text();
        // Labels count as captions by the "ll" prefix of their names; other labels stay out of the
        // comparison.
        for (QLabel* label : form->findChildren<QLabel*>())
            if (label->objectName().startsWith("ll")) captions[label->objectName()] = label->text();
        for (QGroupBox* box : form->findChildren<QGroupBox*>()) captions[box->objectName()] = box->title();
        // The last three entries are not found by object name and get keys made up here. Tab 0 is
        // the Polls tab as long as the configuration has no lines.
        captions["PollsListView.0"] = form->PollsListView->headerItem()->text(0);
        captions["tab.Polls"] = form->MainTabControl->tabText(0);
        captions["title"] = form->windowTitle();
        return captions;
    }

    // Counts the calls of WriteIni within one test; googletest builds a new fixture object for
    // each test, so it starts at 0 again.
    int iniWrites = 0;
};

} // namespace

TEST_F(MainWindow, WithoutLinesOrDaemonTheTabsArePollsAndOutboundAndPollsIsShown) {
    EXPECT_EQ(TabTexts(), (QStringList{"Polls", "Outbound"}));
    EXPECT_EQ(form->View(), TViewKind::Polls);
    EXPECT_EQ(form->windowTitle(), "Tamrel [Main] - Poll Manager");
    // isVisibleTo asks whether the panel would show if the form did, so the check does not depend
    // on the window being on screen.
    EXPECT_TRUE(form->findChild<QWidget*>("PollsListPanel")->isVisibleTo(form));
    EXPECT_TRUE(form->findChild<QWidget*>("PollBtnPanel")->isVisibleTo(form));
    EXPECT_FALSE(form->findChild<QWidget*>("MailerAPanel")->isVisibleTo(form));
    // Compares addresses: the box must show the shared polls log itself, not a copy. In the
    // outbound view below it has no log at all, hence the null pointer.
    EXPECT_EQ(form->LogBox->Lines(), &PollsLogLines());

    form->MainTabControl->setCurrentIndex(1);
    // Calls the handler directly after setting the index; the next test sets the index alone and
    // so relies on the tab control's own signal.
    form->MainTabControlChange();
    EXPECT_EQ(form->View(), TViewKind::Outbound);
    EXPECT_EQ(form->windowTitle(), "Tamrel [Main] - Outbound Manager");
    EXPECT_TRUE(form->findChild<QWidget*>("OutMgrPanel")->isVisibleTo(form));
    EXPECT_FALSE(form->findChild<QWidget*>("PollsListPanel")->isVisibleTo(form));
    EXPECT_EQ(form->LogBox->Lines(), nullptr);
}

// The tab the user picks, by a click or by Ctrl+Tab and Ctrl+Shift+Tab (wrapping), shows its view.
TEST_F(MainWindow, PickingATabShowsItsView) {
    form->MainTabControl->setCurrentIndex(1);
    EXPECT_EQ(form->View(), TViewKind::Outbound);
    EXPECT_EQ(form->windowTitle(), "Tamrel [Main] - Outbound Manager");
    // Outbound is the last of two tabs, so one step forward from index 1 must wrap to index 0.
    // sendEvent delivers the key before it returns, which is why the view can be checked at once
    // and the event can live on the stack.
    QKeyEvent next(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    QApplication::sendEvent(form, &next);
    EXPECT_EQ(form->View(), TViewKind::Polls);
    EXPECT_EQ(form->windowTitle(), "Tamrel [Main] - Poll Manager");
    // Qt reports Tab with Shift held as Key_Backtab, so the event carries that key along with both
    // modifiers. A step back from index 0 wraps to index 1.
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::sendEvent(form, &back);
    EXPECT_EQ(form->View(), TViewKind::Outbound);
    // Outside a line view there is nothing to reset.
    EXPECT_FALSE(Action("mlAbortOperation")->isEnabled());
    EXPECT_FALSE(form->findChild<QPushButton*>("bAbort")->isEnabled());
}

TEST_F(MainWindow, EveryMenuItemIsInItsMenuWithItsShortcut) {
    struct Item {
        const char* menu;
        const char* name;
        QKeySequence key;
    };
    // An empty key sequence means the item must have no shortcut. The key of mlResetTimeout
    // depends on a setting, so the expected value is taken from the same loaded ini: Space with
    // UseSpace, otherwise Ctrl+PageDown.
    const Item items[] = {
        {"mSystem", "mfRunIPDaemon", {}},
        {"mSystem", "mwCreateMirror", QKeySequence(Qt::Key_F4)},
        {"mSystem", "mfExit", QKeySequence(Qt::ALT | Qt::Key_X)},
        {"mLine", "mlAbortOperation", QKeySequence(Qt::Key_Escape)},
        {"mLine", "mlResetTimeout",
         MemVorIni()->UseSpace ? QKeySequence(Qt::Key_Space) : QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
        {"mLine", "mlClose", QKeySequence(Qt::CTRL | Qt::Key_F3)},
        {"mPoll", "mpCreate", QKeySequence(Qt::Key_F5)},
        {"mPoll", "mpTrace", QKeySequence(Qt::SHIFT | Qt::Key_F5)},
        {"mPoll", "mpDeleteAll", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5)},
        {"mTool", "mtCompileNodelist", QKeySequence(Qt::SHIFT | Qt::Key_F6)},
        {"mConfig", "mcStartup", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"mConfig", "mcDialup", QKeySequence(Qt::CTRL | Qt::Key_D)},
        {"mConfig", "mcDaemon", QKeySequence(Qt::CTRL | Qt::Key_T)},
        {"mLine", "mlSendMdmCmds", QKeySequence(Qt::Key_F9)},
        {"mHelp", "mhContents", QKeySequence(Qt::Key_F1)},
        {"mHelp", "mhAbout", QKeySequence(Qt::ALT | Qt::Key_F1)},
    };
    QStringList menus;
    for (QAction* top : form->menuBar()->actions()) menus << top->menu()->objectName();
    // Compares the whole list, so an extra, lacking or reordered top-level menu fails too.
    EXPECT_EQ(menus, (QStringList{"mSystem", "mLine", "mPoll", "mTool", "mConfig", "mHelp"}));
    for (const Item& item : items) {
        auto* menu = form->findChild<QMenu*>(item.menu);
        ASSERT_NE(menu, nullptr) << item.menu;
        QAction* action = Action(item.name);
        ASSERT_NE(action, nullptr) << item.name;
        // Looks at the menu's direct entries; an action that merely exists somewhere in the form,
        // or sits in a submenu, does not pass.
        EXPECT_TRUE(menu->actions().contains(action)) << item.name;
        EXPECT_EQ(action->shortcut(), item.key) << item.name;
    }
    // Without a line no modem takes commands.
    EXPECT_FALSE(Action("mlSendMdmCmds")->isEnabled());
}

// Config -> Dial-up opens the dial-up configuration modally; closing it saves nothing.
TEST_F(MainWindow, ConfigDialupOpensTheDialupConfiguration) {
    QString shown;
    QTimer answer;
    // The trigger below does not return while the modal dialog is open, so the answer has to come
    // from a timer started beforehand, which fires inside the dialog's own event loop.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        // Stopped before the dialog is closed, so that no later tick acts on another modal window.
        answer.stop();
        shown = modal->objectName();
        modal->close();
    });
    answer.start(5);
    // Triggering a disabled action does nothing, so this tells a disabled item apart from a dialog
    // that failed to open.
    ASSERT_TRUE(Action("mcDialup")->isEnabled());
    Action("mcDialup")->trigger();
    // The string stays empty if no modal window was ever seen, so this also proves that the dialog
    // opened.
    EXPECT_EQ(shown, "MainConfigForm");
    EXPECT_FALSE(fs::exists(fs::path(home) / "config.bin")) << "a cancelled dialog saved";
}

// Config -> TCP/IP Daemon opens the daemon's configuration modally; Cancel saves nothing.
TEST_F(MainWindow, ConfigDaemonOpensTheDaemonConfiguration) {
    QString shown;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        answer.stop();
        shown = modal->objectName();
        // Leaves through the dialog's Cancel button, where the dial-up test closes the window
        // itself.
        modal->findChild<QPushButton*>("bCancel")->click();
    });
    answer.start(5);
    ASSERT_TRUE(Action("mcDaemon")->isEnabled());
    Action("mcDaemon")->trigger();
    EXPECT_EQ(shown, "IPcfgForm");
    EXPECT_FALSE(fs::exists(fs::path(home) / "config.bin")) << "a cancelled dialog saved";
}

TEST_F(MainWindow, ALanguageChangeInMailerIniTurnsEveryCaptionRussianAndBack) {
    const std::map<QString, QString> english = Captions();
    EXPECT_EQ(english.at("mfExit"), "E&xit");
    EXPECT_EQ(english.at("tab.Polls"), "Polls");

    WriteIni("[Interface]\r\nLanguage=1\r\n");
    TMemVorIni::Reload();
    // The new captions arrive while events are processed, not within Reload. The Exit item serves
    // as the sign that the switch has happened; the full snapshot is taken after it.
    ASSERT_TRUE(WaitProcessing([&] { return Captions().at("mfExit") != "E&xit"; }));
    const std::map<QString, QString> russian = Captions();
    // The Russian table keeps these words as they are.
    const std::set<QString> same = {"GroupBox2", "llSndCPS", "llRcvCPS"};
    // Walks the English names and looks each up with at(), which throws if the control lost its
    // caption in Russian. An untranslated caption is thus reported by name, and a vanished one
    // fails the test as well.
    for (const auto& [name, text] : english) {
        if (same.count(name)) continue;
        EXPECT_NE(russian.at(name), text) << name.toStdString() << " stayed " << text.toStdString();
        EXPECT_FALSE(russian.at(name).isEmpty()) << name.toStdString();
    }

    WriteIni("[Interface]\r\nLanguage=0\r\n");
    TMemVorIni::Reload();
    ASSERT_TRUE(WaitProcessing([&] { return Captions().at("mfExit") == "E&xit"; }));
    // Equality of the maps also catches captions that were added or lost on the way back.
    EXPECT_EQ(Captions(), english);
}

namespace {

// Counts the property changes of a widget tree that a refresh could make.
class ChangeCounter : public QObject {
public:
    // Watches the root and the descendants that exist at this moment; widgets created later are
    // not counted.
    explicit ChangeCounter(QWidget* root) {
        root->installEventFilter(this);
        for (QWidget* child : root->findChildren<QWidget*>()) child->installEventFilter(this);
    }
    int Changes = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::EnabledChange:
        // The ToParent events come when a child is explicitly shown or hidden even though its
        // window is not on screen, so the count works for a form that was never shown.
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
        case QEvent::WindowTitleChange:
            ++Changes;
            break;
        default:
            break;
        }
        // Passes the event on, so watching does not alter how the widgets behave.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

TEST_F(MainWindow, ARefreshThatChangesNothingWritesNoControl) {
    // The first refresh brings the controls up to date. The baseline and the counters come after
    // it, so that its legitimate writes are not counted.
    form->UpdateView(false);
    const int64_t writes = form->Cache().Writes();
    ChangeCounter counter(form);
    int actionChanges = 0;
    // Actions are not widgets, so the event filter cannot see them; their changed signal is
    // counted instead.
    for (QAction* action : form->findChildren<QAction*>())
        QObject::connect(action, &QAction::changed, [&] { ++actionChanges; });
    for (int i = 0; i < 3; ++i) form->UpdateView(false);
    EXPECT_EQ(form->Cache().Writes(), writes);
    EXPECT_EQ(counter.Changes, 0);
    EXPECT_EQ(actionChanges, 0);
}

TEST_F(MainWindow, MirrorsAreNumberedAndEachClosesOnItsOwn) {
    Action("mwCreateMirror")->trigger();
    ASSERT_EQ(MailerForms().size(), 2U);
    TMailerForm* mirror = MailerForms().back();
    EXPECT_EQ(mirror->windowTitle(), "Tamrel [Mirror #1] - Poll Manager");
    EXPECT_FALSE(mirror->IsMainWindow());
    FormAction(mirror, "mwClose")->trigger();
    // The mirror leaves the list while events are processed, so the test waits for it and does not
    // touch the mirror pointer afterwards.
    ASSERT_TRUE(WaitProcessing([] { return MailerForms().size() == 1; }));
    EXPECT_EQ(MailerForms().front(), form);
}

TEST_F(MainWindow, ThePollsLogKeepsItsLast200LinesAndReachesTheView) {
    for (int i = 0; i < 201; ++i) AddSpcLogStr("line " + std::to_string(i), -1);
    // Must hold before the indexed reads below, which need 200 lines.
    ASSERT_EQ(PollsLogLines().Count(), 200);
    EXPECT_EQ(PollsLogLines().StringAt(0), "line 1");
    EXPECT_EQ(PollsLogLines().StringAt(199), "line 200");
    EXPECT_EQ(form->LogBox->Lines(), &PollsLogLines());
}

// The session grid's values (a caller's "From 127.0.0.1 #24554", its address) fill the width
// beside the titles instead of being cut at a default column width.
TEST_F(MainWindow, TheSessionGridsValuesFillItsWidth) {
    form->resize(900, 600);
    form->show();
    // The panel is shown by hand because no line is open to bring up its view; processing the
    // events then lets the layout give the grid its real width.
    form->findChild<QWidget*>("MailerBPanel")->show();
    QApplication::processEvents();
    // Guards the next check, which a collapsed viewport would pass without proving anything.
    ASSERT_GT(form->gNfo->viewport()->width(), 300);
    EXPECT_GE(form->gNfo->columnWidth(0), form->gNfo->viewport()->width());
}

// The rate is the bytes since StartOffset divided by the seconds since StartTime. In the first
// case 10000 bytes in 10 seconds give 1,000; the file's remaining 30000 bytes take 30 seconds and
// the session's remaining 90000 take 90, shown as 00:01:30. For the resumed file, 30000 - 20000
// bytes in 10 seconds again give 1,000.
TEST(TransferFigures, CpsAndTimeLeftOnlyWithElapsedTimeAndCpsAboveZero) {
    struct Case {
        const char* what;
        // Fields a case does not name keep their defaults, so each case spells out just what
        // matters to it.
        TTransferState state;
        // Set in the last case alone, where no session total is given: the session's time is then
        // "NA" while the file's own time is still worked out.
        bool receive;
        bool showCps;
        std::string cps;
        // Time left for the file, then for the session; empty together with the rate. Whole
        // seconds are cut, not rounded up: 10000 bytes at 3,000 a second show 3 seconds. A session
        // total of 20000 with 5000 + 30000 already done would be negative and shows zero.
        std::string time;
        // Expected in every case, with or without a rate. The position is capped at the size, so
        // 50000 of 40000 reads "40,000 / 40,000", while the rate still uses the full 50000 and
        // gives 5,000.
        std::string size;
    };
    // The cases without a rate cover zero and negative elapsed time, no bytes, and both
    // thresholds: 4 seconds against MinSecs 5, and 1000 bytes against MinBytes 2048.
    const Case cases[] = {
        {"ten seconds of 1000 bytes a second",
         {.Position = 10000,
          .Size = 40000,
          .StartTime = 100,
          .Now = 110,
          .SessionTotal = 100000,
          .SessionDone = 0},
         false,
         true,
         "1,000",
         "00:00:30 / 00:01:30",
         "10,000 / 40,000"},
        {"no time elapsed with CPS_MinSecs=0",
         {.Position = 10000, .Size = 40000, .StartTime = 110, .Now = 110, .SessionTotal = 100000},
         false,
         false,
         "",
         "",
         "10,000 / 40,000"},
        {"no bytes with CPS_MinBytes=0",
         {.Position = 0, .Size = 40000, .StartTime = 100, .Now = 110, .SessionTotal = 100000},
         false,
         false,
         "",
         "",
         "0 / 40,000"},
        {"a clock set back",
         {.Position = 500, .Size = 40000, .StartTime = 120, .Now = 110},
         false,
         false,
         "",
         "",
         "500 / 40,000"},
        {"below CPS_MinSecs",
         {.Position = 10000, .Size = 40000, .StartTime = 100, .Now = 104, .MinSecs = 5},
         false,
         false,
         "",
         "",
         "10,000 / 40,000"},
        {"below CPS_MinBytes",
         {.Position = 1000, .Size = 40000, .StartTime = 100, .Now = 110, .MinBytes = 2048},
         false,
         false,
         "",
         "",
         "1,000 / 40,000"},
        {"a resumed file counts from its restart offset",
         {.Position = 30000,
          .Size = 40000,
          .StartOffset = 20000,
          .StartTime = 100,
          .Now = 110,
          .SessionTotal = 40000},
         false,
         true,
         "1,000",
         "00:00:10 / 00:00:10",
         "30,000 / 40,000"},
        {"a session total below what is done shows no negative time",
         {.Position = 30000,
          .Size = 40000,
          .StartTime = 100,
          .Now = 110,
          .SessionTotal = 20000,
          .SessionDone = 5000},
         false,
         true,
         "3,000",
         "00:00:03 / 00:00:00",
         "30,000 / 40,000"},
        {"a position past the size",
         {.Position = 50000, .Size = 40000, .StartTime = 100, .Now = 110, .SessionTotal = 1},
         false,
         true,
         "5,000",
         "00:00:00 / 00:00:00",
         "40,000 / 40,000"},
        {"an unknown receive total",
         {.Position = 10000, .Size = 40000, .StartTime = 100, .Now = 110},
         true,
         true,
         "1,000",
         "00:00:30 / NA",
         "10,000 / 40,000"},
    };
    for (const Case& c : cases) {
        const TTransferFigures figures = TransferFigures(c.state, c.receive);
        // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the label
        // names the case that failed.
        EXPECT_EQ(figures.ShowCps, c.showCps) << c.what;
        EXPECT_EQ(figures.CpsText, c.cps) << c.what;
        EXPECT_EQ(figures.TimeText, c.time) << c.what;
        EXPECT_EQ(figures.SizeText, c.size) << c.what;
    }
}
