// The main window over a running station in the process: the polls list, the daemon and its
// sessions are the program's own, started and stopped in the program's order. The window is
// driven through its action names; modal boxes are answered as they open.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "app/LineControl.h"
#include "app/MlrForm.h"
#include "app/MsgDispatcher.h"
#include "app/mainwindow/MailerForm.h"
#include "app/mainwindow/MailerForms.h"
#include "config/inbound/BadWazoo.h"
#include "config/ini/MemVorIni.h"
#include "config/nodelist/AdvNodeLookup.h"
#include "config/nodelist/NodeLookup.h"
#include "config/records/AltRecs.h"
#include "config/records/CfgContainer.h"
#include "config/records/NodeRecs.h"
#include "config/store/CfgStore.h"
#include "config/store/CfgUi.h"
#include "core/base/LngTools.h"
#include "core/coll/StringColl.h"
#include "core/threads/Ticks.h"
#include "engine/Mailer.h"
#include "engine/WindowFeed.h"
#include "engine/log/EngineLogs.h"
#include "engine/outbound/Outbound.h"
#include "engine/traffic/CommonLog.h"
#include "tests/app/OffscreenApp.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"
#include "tests/tools/BinkdNode.h"
#include "widgets/AdvGrid.h"
#include "widgets/NavyGauge.h"
#include "widgets/NavyGraph.h"

namespace fs = std::filesystem;

namespace {

// Answers the next modal dialog that opens (the address box, the information window).
class ModalAnswer {
public:
    explicit ModalAnswer(std::function<void(QWidget*)> answer) : answer_(std::move(answer)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            timer_.stop();
            Seen = modal->objectName();
            answer_(modal);
        });
        timer_.start(5);
    }
    QString Seen;

private:
    std::function<void(QWidget*)> answer_;
    QTimer timer_;
};

// Types the addresses into the address box and presses OK.
std::function<void(QWidget*)> TypeAddresses(const QString& text) {
    return [text](QWidget* box) {
        box->findChild<QComboBox*>("hlAddress")->setEditText(text);
        box->findChild<QPushButton*>("bOK")->click();
    };
}

const TFidoAddress Binkd{2, 5020, 1, 0};
const TFidoAddress Silent{2, 5020, 9, 0};
const TFidoAddress Paused{2, 5020, 7, 0};

class MainWindowStation : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureWindowTestApplication();
        SetLanguage(0);
        for (const char* d : {"home", "in", "secin", "tmpin", "outb", "flags", "Logs"})
            fs::create_directories(dir / d);
        ::chmod((dir / "flags").c_str(), 0700);
        std::ofstream(dir / "mailer.ini")
            << "[Interface]\r\nLanguage=0\r\n[Paths]\r\nHomeDir=" << home() << "\r\nConfig=" << home()
            << "\r\nLogs=" << logs() << "\r\nFlags=" << (dir / "flags") << "\r\n";
        TCfgDirs dirs;
        dirs.Home = home();
        dirs.Config = home();
        ASSERT_TRUE(InitConfigDirs(dirs));
        SetCfgUi({.AskMasterPassword = {}, .RunStartWizard = [] {}});
        ASSERT_TRUE(LoadConfig());
        ASSERT_TRUE(InitAltConfigDir({.Dir = home(), .SaveAtExit = false, .IniConfig = std::nullopt}));
        LoadAltConfig();
        InitMemVorIni(dir / "mailer.ini");
        UpdateMemVorIni([this](TMemVorIni& ini) {
            ini.Inbound = dir / "in";
            ini.SecureInbound = dir / "secin";
            ini.TempInbound = dir / "tmpin";
            ini.Outbound = dir / "outb";
            ini.DefaultZone = 2;
            ini.FreeSpaceLimit = 0;
        });
        {
            TCfgLock lock;
            TStationDataColl& data = *Cfg().IPData->Data;
            data.FreeAll();
            for (const char* s :
                 {"Kelvo Test", "2:5020/2", "Sysop Kelvo", "Loopback", "-Unpublished-", "BINKP"})
                data.Add(s);
            Cfg().IPData->Ports->SetFromArray({"", "", std::to_string(binkpPort)});
        }
        // The program's start-up order, from the dispatcher to the window.
        CreateMsgDispatcher();
        StartEngineLogs(logs());
        InitCommonLog();
        StartTickThread();
        InitOutbound();
        InitNdlUtil();
        StartMailerServices();
        (void)OpenBWZLog();
        CreateMailerForm();
        form = MainForm();
        form->show();
    }
    void TearDown() override {
        // The program's shutdown order.
        FreeMailerForm();
        StopLines();
        StopDaemon(ProcessLineMessages);
        DropAllPolls();
        DoneMailers();
        DoneOutbound();
        DoneNdlUtil();
        StopEngineLogs();
        DoneCommonLog();
        (void)CloseBWZLog();
        StopTickThread();
        FreeMsgDispatcher();
        (void)DoneMemVorIni();
        DoneConfig();
        DoneAltConfig();
        SetCfgUi({});
    }

    std::string home() const { return dir / "home"; }
    std::string logs() const { return dir / "Logs"; }
    QAction* Action(const char* name) const { return FormAction(form, name); }
    static void IpOverride(const TFidoAddress& addr, const std::string& text) {
        TCfgLock lock;
        if (!Cfg().IPNodeOvrs) Cfg().IPNodeOvrs = std::make_unique<TIPNodeOvrColl>();
        auto ovr = std::make_unique<TNodeOvr>();
        ovr->Addr = addr;
        ovr->Ovr = text;
        Cfg().IPNodeOvrs->Add(std::move(ovr));
        ClearNodeCache();
    }
    QStringList TabTexts() const {
        QStringList texts;
        for (int i = 0; i < form->MainTabControl->count(); ++i) texts << form->MainTabControl->tabText(i);
        return texts;
    }
    // The row of the address in the polls view after a refresh; nil when it has none.
    QTreeWidgetItem* PollRow(const TFidoAddress& addr) const {
        form->UpdateView(false);
        const auto found =
            form->PollsListView->findItems(QString::fromStdString(FidoAddrStr(addr)), Qt::MatchExactly, 0);
        return found.isEmpty() ? nullptr : found.front();
    }
    void SelectPoll(const TFidoAddress& addr) const {
        QTreeWidgetItem* row = PollRow(addr);
        ASSERT_NE(row, nullptr) << FidoAddrStr(addr);
        form->PollsListView->setCurrentItem(row);
        form->UpdateView(false);
    }
    void CrashPoll(const QString& addresses) {
        ModalAnswer box(TypeAddresses(addresses));
        Action("mpCreate")->trigger();
        EXPECT_EQ(box.Seen, "FidoAddressInput");
    }
    bool Logged(const std::string& text) const { return PollsLog().find(text) != std::string::npos; }
    std::string PollsLog() const {
        std::string text;
        for (int64_t i = 0; i < PollsLogLines().Count(); ++i) text += PollsLogLines().StringAt(i) + "\n";
        return text;
    }

    TempDir dir;
    TRecordingUi ui;
    uint16_t binkpPort = FreeTcpPort();
    TMailerForm* form = nullptr;
};

} // namespace

TEST_F(MainWindowStation, ThePollsViewShowsItsPollsAndItsCommandsActOnTheSelectedOne) {
    IpOverride(Silent, "127.0.0.1:1,CM,IBN");
    CrashPoll("2:5020/9 2:5020/8");
    // 2:5020/8 is known nowhere: said so, and only the other poll is made.
    EXPECT_EQ(ui.Notices, std::vector<std::string>{"Node 2:5020/8 is not listed or has unpublished number"});
    QTreeWidgetItem* row = PollRow(Silent);
    ASSERT_EQ(form->PollsListView->topLevelItemCount(), 1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(2), "none");
    EXPECT_EQ(row->text(3), "idle");
    EXPECT_EQ(row->text(7), "Manual");

    // Without a selected row the row commands are off; Delete All is on while there are polls.
    form->PollsListView->setCurrentItem(nullptr);
    form->UpdateView(false);
    for (const char* name : {"mpPause", "mpTrace", "mpReset", "mpDelete", "ppPause", "ppDeletePoll"})
        EXPECT_FALSE(Action(name)->isEnabled()) << name;
    EXPECT_TRUE(Action("mpDeleteAll")->isEnabled());
    EXPECT_TRUE(form->findChild<QPushButton*>("bDeleteAllPolls")->isEnabled());

    SelectPoll(Silent);
    for (const char* name : {"mpPause", "mpTrace", "mpReset", "mpDelete", "ppPause", "ppDeletePoll"})
        EXPECT_TRUE(Action(name)->isEnabled()) << name;
    Action("mpPause")->trigger();
    EXPECT_EQ(PollRow(Silent)->text(3), "pause");
    EXPECT_TRUE(WaitProcessing([&] { return Logged("Poll on address 2:5020/9 is paused"); })) << PollsLog();
    Action("ppPause")->trigger();
    EXPECT_EQ(PollRow(Silent)->text(3), "idle");
    EXPECT_TRUE(WaitProcessing([&] { return Logged("Poll on address 2:5020/9 is unpaused"); })) << PollsLog();

    QString caption;
    QString info;
    {
        ModalAnswer window([&](QWidget* shown) {
            caption = shown->windowTitle();
            info = shown->findChild<QPlainTextEdit*>("mInfo")->toPlainText();
            shown->findChild<QPushButton*>("bOK")->click();
        });
        Action("mpTrace")->trigger();
        EXPECT_EQ(window.Seen, "DisplayInfoForm");
    }
    EXPECT_EQ(caption, "Poll information - 2:5020/9");
    EXPECT_TRUE(info.contains("2:5020/9")) << info.toStdString();

    // Delete, the key of the list, takes the selected poll.
    SelectPoll(Silent);
    form->PollsListView->setFocus();
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(form->PollsListView, &del);
    EXPECT_EQ(PollRow(Silent), nullptr);
    EXPECT_EQ(PollCount(), 0);
    EXPECT_FALSE(Action("mpDeleteAll")->isEnabled());
}

// A poll that the daemon is calling stays through Delete All and Delete, which says who has it.
TEST_F(MainWindowStation, DeleteAllKeepsThePollThatASessionServes) {
    // A station whose connection is taken by the system and then says nothing: the session
    // stays on.
    TLoopbackListener silent;
    IpOverride(Silent, "127.0.0.1:" + std::to_string(silent.Port()) + ",CM,IBN");
    IpOverride(Paused, "127.0.0.1:1,CM,IBN");
    CrashPoll("2:5020/7");
    SelectPoll(Paused);
    Action("mpPause")->trigger();
    ASSERT_EQ(PollRow(Paused)->text(3), "pause");
    CrashPoll("2:5020/9");

    Action("mfRunIPDaemon")->trigger();
    ASSERT_TRUE(DaemonRunning());
    // The daemon may call the silent station at once, so its session's tab can be there too.
    EXPECT_TRUE(WaitProcessing([&] {
        return TabTexts().mid(0, 3) == QStringList{"Polls", "Outbound", "Daemon"};
    })) << TabTexts().join(",").toStdString();
    ASSERT_TRUE(WaitProcessing([&] {
        QTreeWidgetItem* row = PollRow(Silent);
        return row && row->text(2) != "none";
    })) << PollsLog();

    Action("mpDeleteAll")->trigger();
    EXPECT_EQ(PollRow(Paused), nullptr);
    ASSERT_NE(PollRow(Silent), nullptr);

    SelectPoll(Silent);
    Action("mpDelete")->trigger();
    ASSERT_NE(PollRow(Silent), nullptr);
    ASSERT_FALSE(ui.Notices.empty());
    // The daemon, or the session's line once it is connected, by its name.
    const std::string said = ui.Notices.back();
    EXPECT_EQ(said.rfind("The poll is owned by ", 0), 0U) << said;
    EXPECT_GT(said.size(), std::string("The poll is owned by ").size()) << said;
}

// binkd calls the daemon: the session has a tab of its own while it lasts, with the remote's data
// in the session grid and the receive bar moving; the tab goes when the session ends.
TEST_F(MainWindowStation, ABinkdCallHasItsOwnTabWhileItsSessionLasts) {
    if (!BinkdInstalled()) GTEST_SKIP() << "binkd (package binkd) is not installed";
    TBinkdNode binkd(dir / "binkd", "-", binkpPort);
    const std::string file = binkd.Root + "/big.bin";
    // Long enough for the view to show it: the tab comes with the next tab rebuild, up to a tenth
    // of a second after the session started.
    std::ofstream(file, std::ios::binary) << std::string(48 * 1024 * 1024, 'k');
    binkd.Flow({file});
    Action("mfRunIPDaemon")->trigger();
    ASSERT_TRUE(DaemonRunning());
    ASSERT_TRUE(WaitProcessing([&] { return TabTexts().size() == 3; }));

    auto call = binkd.Call();
    ASSERT_TRUE(WaitProcessing([&] { return TabTexts().size() == 4; })) << binkd.Log();
    form->MainTabControl->setCurrentIndex(3);
    EXPECT_EQ(form->View(), TViewKind::Line);
    EXPECT_TRUE(form->windowTitle().startsWith("Tamrel [Main] - ")) << form->windowTitle().toStdString();
    // The line view's reset and close are on while the line runs.
    form->UpdateView(false);
    EXPECT_TRUE(Action("mlAbortOperation")->isEnabled());
    EXPECT_TRUE(form->findChild<QPushButton*>("bAbort")->isEnabled());
    EXPECT_TRUE(Action("mlClose")->isEnabled());

    std::string station;
    int barMax = 0;
    QString receiving;
    ASSERT_TRUE(WaitProcessing(
        [&] {
            if (form->View() == TViewKind::Line) {
                if (station.empty()) station = form->gNfo->GetCellText(0, 1);
                barMax = std::max(barMax, form->RcvBar->maximum());
                if (form->lRcvFile->text() == "big.bin") receiving = form->lRcvFile->text();
            }
            return TabTexts().size() == 3;
        },
        std::chrono::seconds(120)))
        << binkd.Log();
    EXPECT_EQ(station, "Node A");
    EXPECT_GT(barMax, 0);
    // The file in its side of the session view; loopback is too fast to catch the bar halfway.
    EXPECT_EQ(receiving, "big.bin");
    EXPECT_EQ(form->View(), TViewKind::Polls);
    EXPECT_FALSE(Action("mlAbortOperation")->isEnabled());
    EXPECT_EQ(call->WaitExit(), 0) << binkd.Log();
}

// A cut reception is listed with what came of it; Delete gives it up with its data file.
TEST_F(MainWindowStation, TheBadWazooListShowsACutReceptionAndDeletesIt) {
    std::string data;
    {
        TBWZColl* list = BWZList();
        ASSERT_NE(list, nullptr);
        auto lock = list->Locked();
        TBWZRec* entry = AddBWZRec("cut.zip", 4096, 1700000000, Binkd, true);
        entry->Received = 1024;
        data = BWZDataFileName(*entry);
        std::ofstream(data) << std::string(1024, 'c');
        ASSERT_TRUE(list->Update());
    }
    form->CheckBadWazooFile();
    ASSERT_TRUE(WaitProcessing([&] { return form->bwListView->topLevelItemCount() == 1; }));
    QTreeWidgetItem* row = form->bwListView->topLevelItem(0);
    EXPECT_EQ(row->text(0), "cut.zip");
    EXPECT_EQ(row->text(3), "2:5020/1");
    EXPECT_FALSE(row->text(4).isEmpty());

    form->bwListView->setCurrentItem(row);
    // The popup names the selected file.
    emit form->bwListView->customContextMenuRequested(QPoint(2, 2));
    EXPECT_EQ(Action("mnuDelBWZ")->text(), "Delete cut.zip from BadWazoo");
    EXPECT_TRUE(Action("mnuDelBWZ")->isEnabled());
    form->findChild<QMenu*>("pBWZ")->close();
    Action("mnuDelBWZ")->trigger();
    EXPECT_FALSE(fs::exists(data));
    EXPECT_EQ(BWZList()->Count(), 0);
    EXPECT_TRUE(WaitProcessing([&] { return form->bwListView->topLevelItemCount() == 0; }));
}

namespace {

// Counts the paints of the widgets it watches.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(std::initializer_list<QWidget*> widgets) {
        for (QWidget* widget : widgets) widget->installEventFilter(this);
    }
    int Paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++Paints;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// The daemon view is refreshed at every change of a session; its traffic figures change once a
// second, and refreshes between their changes repaint none of the graphs and gauges.
TEST_F(MainWindowStation, TheDaemonViewRepaintsItsGraphsOnlyWhenTheirFiguresChange) {
    Action("mfRunIPDaemon")->trigger();
    ASSERT_TRUE(DaemonRunning());
    ASSERT_TRUE(WaitProcessing([&] { return TabTexts().size() == 3; }));
    form->MainTabControl->setCurrentIndex(2);
    ASSERT_EQ(form->View(), TViewKind::Daemon);
    QCoreApplication::processEvents();
    const std::initializer_list<QWidget*> drawn = {form->gOutput, form->gInput, form->gOutputGraph,
                                                   form->gInputGraph};
    PaintCounter counter(drawn);
    for (int i = 0; i < 5; ++i) {
        form->UpdateView(false);
        QCoreApplication::processEvents();
    }
    // The monitor's tick may fall between two refreshes: once, repainting all four.
    EXPECT_LE(counter.Paints, 4);
}

// open.ip starts the daemon and brings its tab, close.ip stops it and takes the tab away; the
// window's watch of the flags directory runs the check.
TEST_F(MainWindowStation, OpenIpAndCloseIpStartAndStopTheDaemonAndItsTab) {
    const std::string flags = dir / "flags";
    std::ofstream(flags + "/open.ip").flush();
    ASSERT_TRUE(WaitProcessing([&] {
        return TabTexts() == QStringList{"Polls", "Outbound", "Daemon"};
    })) << TabTexts().join(",").toStdString();
    EXPECT_TRUE(DaemonRunning());
    EXPECT_TRUE(Action("mfRunIPDaemon")->isChecked());
    EXPECT_FALSE(fs::exists(flags + "/open.ip"));

    std::ofstream(flags + "/close.ip").flush();
    ASSERT_TRUE(WaitProcessing([&] {
        return TabTexts() == QStringList{"Polls", "Outbound"};
    })) << TabTexts().join(",").toStdString();
    EXPECT_FALSE(DaemonRunning());
    form->UpdateView(false);
    EXPECT_FALSE(Action("mfRunIPDaemon")->isChecked());
    EXPECT_FALSE(fs::exists(flags + "/close.ip"));
}
