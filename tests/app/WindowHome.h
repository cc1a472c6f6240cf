#pragma once
// The stage of the main window's offscreen tests: a home of its own with a configuration of the
// defaults and a mailer.ini naming its directories, the message dispatcher and the main window.
// A test's fixture derives from it and calls the steps, with what it needs between them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "app/MlrForm.h"
#include "app/MsgDispatcher.h"
#include "app/mainwindow/MailerForm.h"
#include "config/ini/MemVorIni.h"
#include "config/records/AltRecs.h"
#include "config/records/CfgContainer.h"
#include "config/store/CfgStore.h"
#include "config/store/CfgUi.h"
#include "core/base/LngTools.h"
#include "tests/app/OffscreenApp.h"
#include "tests/support/TempDir.h"

// Runs act on the next modal dialog once it shows (the command under test runs its loop).
inline void OnNextModal(std::function<void(QWidget*)> act) {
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

class WindowHomeTest : public ::testing::Test {
protected:
    // The mailer.ini of the home's directories, with more sections after them.
    void WriteHomeIni(const std::string& more = "") {
        std::ofstream(dir / "mailer.ini") << "[Paths]\r\nHomeDir=" << home << "\r\nConfig=" << home
                                          << "\r\nLogs=" << home << "/Logs\r\nFlags=" << home << "/flags\r\n"
                                          << more;
    }
    // The home made, the configuration and mailer.ini loaded; the ini written by the caller.
    void LoadHome() {
        TCfgDirs dirs;
        dirs.Home = home;
        dirs.Config = home;
        ASSERT_TRUE(InitConfigDirs(dirs));
        SetCfgUi({.AskMasterPassword = {}, .RunStartWizard = [] {}});
        ASSERT_TRUE(LoadConfig());
        ASSERT_TRUE(InitAltConfigDir({.Dir = home, .SaveAtExit = false, .IniConfig = std::nullopt}));
        LoadAltConfig();
        InitMemVorIni(dir / "mailer.ini");
    }
    void OpenWindow() {
        CreateMsgDispatcher();
        CreateMailerForm();
        form = MainForm();
    }
    void CloseWindow() {
        FreeMailerForm();
        FreeMsgDispatcher();
    }
    void UnloadHome() {
        (void)DoneMemVorIni();
        DoneConfig();
        DoneAltConfig();
        SetCfgUi({});
    }

    TempDir dir;
    std::string home = MadeHome(dir);
    TMailerForm* form = nullptr;

private:
    static std::string MadeHome(const TempDir& dir) {
        const std::string path = dir / "home";
        std::filesystem::create_directories(path);
        return path;
    }
};
