// The modem command box of the main window against a line on the simulated modem, in the
// process on the offscreen platform: Line -> Send Modem Commands puts the line into command
// mode, what is sent reaches the modem and its answer the line's terminal; a line that ends while
// the box is open is sent nothing.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

#include "app/LineControl.h"
#include "app/MlrForm.h"
#include "app/MsgDispatcher.h"
#include "app/mainwindow/MailerForm.h"
#include "config/ini/MemVorIni.h"
#include "config/ini/RegSwitches.h"
#include "config/records/AltRecs.h"
#include "config/records/CfgContainer.h"
#include "config/store/CfgStore.h"
#include "config/store/CfgUi.h"
#include "core/base/LngTools.h"
#include "core/io/Registry.h"
#include "core/threads/Ticks.h"
#include "engine/Mailer.h"
#include "engine/WindowFeed.h"
#include "tests/app/OffscreenApp.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"
#include "tests/support/modem/ModemSim.h"

namespace fs = std::filesystem;

namespace {

// Runs act on the box once it is shown and ready holds; the box's own loop runs meanwhile.
void OnBox(std::function<bool()> ready, std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, ready, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != "ModemCmdForm" || !ready()) return;
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start(5);
}

void Send(QWidget* box, const char* command) {
    box->findChild<QComboBox*>("hlCommand")->setEditText(command);
    box->findChild<QPushButton*>("bSend")->click();
}

// The station's one dial-up line on COM1, which the simulated modem answers; the dispatcher and
// the main window of the program.
class ModemCommands : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureWindowTestApplication();
        SetLanguage(0);
        fs::create_directories(home / "Logs");
        fs::create_directories(home / "flags");
        std::ofstream(dir / "mailer.ini") << "[Paths]\r\nHomeDir=" << home << "\r\nConfig=" << home
                                          << "\r\nLogs=" << home << "/Logs\r\nFlags=" << home << "/flags\r\n";
        THklmKey key = CreateHklmKey(std::string(RegSwitchesKey));
        ASSERT_TRUE(RegWriteStr(key, "COM1", sim.SlavePath()));
        ASSERT_TRUE(RegWriteStr(key, "COM1Lines", sim.LinesPath()));
        CloseHklmKey(key);
        InitMemVorIni(dir / "mailer.ini");
        TCfgDirs dirs;
        dirs.Home = home;
        dirs.Config = home;
        ASSERT_TRUE(InitConfigDirs(dirs));
        SetCfgUi({.AskMasterPassword = {}, .RunStartWizard = [] {}});
        ASSERT_TRUE(LoadConfig());
        {
            TCfgLock lock;
            TLineRec* rec = Cfg().Lines->At<TLineRec>(0);
            rec->LogFName = "line1.log";
            lineId = rec->Id;
            Cfg().Ports->At<TPortRec>(0)->PortIndex = 0;
        }
        ASSERT_TRUE(InitAltConfigDir({.Dir = home, .SaveAtExit = false, .IniConfig = std::nullopt}));
        LoadAltConfig();
        SetMainWindowGone(false);
        StartTickThread();
        InstallModemControl();
        InstallSessionParts();
        CreateMsgDispatcher();
        MsgDispatcher()->SetHandledObserver([this](TWinMsg& msg) {
            if (msg.Msg != WM_TERM_OUTPUT) return;
            if (const auto* update = dynamic_cast<const TUpdateTermStruc*>(msg.Obj.get())) {
                std::lock_guard lock(termLock);
                terminal += update->Text;
            }
        });
        CreateMailerForm();
        form = MainForm();
        line = OpenDialupLine(lineId, NoOwnerWnd);
        ASSERT_NE(line, nullptr);
        form->SetActiveLine(line);
        // The line is idle once its modem answered the initialisation.
        ASSERT_TRUE(WaitProcessing([&] { return Item("mlSendMdmCmds")->isEnabled(); }));
    }
    void TearDown() override {
        StopLines();
        FreeMailerForm();
        FreeMsgDispatcher();
        StopTickThread();
        (void)DoneMemVorIni();
        DoneConfig();
        DoneAltConfig();
        SetCfgUi({});
    }
    QAction* Item(const char* name) const { return FormAction(form, name); }
    std::string Terminal() {
        std::lock_guard lock(termLock);
        return terminal;
    }
    int Commands(const std::string& command) const {
        const std::vector<std::string> lines = sim.CommandLines();
        return int(std::count(lines.begin(), lines.end(), command));
    }

    TempDir dir;
    const fs::path home = dir / "home";
    ScopedEnv registry{"KELVO_REGISTRY", dir / "registry.ini"};
    TModemSim sim{TModemScenario{}, dir / "sim.lines"};
    int32_t lineId = 0;
    TMailerThread* line = nullptr;
    TMailerForm* form = nullptr;
    std::mutex termLock;
    std::string terminal;
};

} // namespace

TEST_F(ModemCommands, TheModemsAnswerToATIShowsInTheTerminalAndCloseInitialisesTheModemAgain) {
    const std::string ident = TModemScenario{}.Profile.Ident;
    bool closed = false;
    OnBox([] { return true; },
          [&](QWidget* box) {
              // Shown again after the Send, until the answer is there.
              OnBox([&] { return Terminal().find(ident) != std::string::npos; },
                    [&](QWidget* again) {
                        again->findChild<QPushButton*>("bClose")->click();
                        closed = true;
                    });
              Send(box, "ATI");
          });
    const int initsBefore = int(sim.CommandLines().size());
    Item("mlSendMdmCmds")->trigger();
    ASSERT_TRUE(WaitProcessing([&] { return closed; })) << Terminal();
    EXPECT_EQ(Commands("ATI"), 1);
    EXPECT_NE(Terminal().find(ident), std::string::npos) << Terminal();
    // Out of command mode the line initialises its modem again and comes back to idle.
    EXPECT_TRUE(WaitProcessing([&] { return int(sim.CommandLines().size()) > initsBefore + 1; }));
    EXPECT_TRUE(WaitProcessing([&] { return Item("mlSendMdmCmds")->isEnabled(); }));
    EXPECT_TRUE(LineListed(line));
}

TEST_F(ModemCommands, ALineThatEndsWhileTheBoxIsOpenIsSentNothing) {
    bool sent = false;
    OnBox([] { return true; },
          [&](QWidget*) {
              EXPECT_TRUE(CloseDialupLine(lineId));
              // The dispatcher frees the line while the box waits for its command.
              OnBox([&] { return !LineListed(line); },
                    [&](QWidget* box) {
                        Send(box, "ATI");
                        sent = true;
                    });
          });
    Item("mlSendMdmCmds")->trigger();
    ASSERT_TRUE(WaitProcessing([&] { return sent; }));
    // No box for a line that is gone.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(Commands("ATI"), 0);
    EXPECT_EQ(MailerThreadCount(), 0);
}
