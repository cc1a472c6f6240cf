#pragma once
// The dial-up dialogs' tests: a station of the defaults in a temporary home (config.bin,
// altcfg.bin, mailer.ini and the registry store of its own), the posts to the main window and
// the message boxes recorded, and the element editors answered as they open.

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "config/ini/MemVorIni.h"
#include "config/ini/RegSwitches.h"
#include "config/records/AltRecs.h"
#include "config/records/CfgContainer.h"
#include "core/io/Registry.h"
#include "tests/config/CfgTestEnv.h"
#include "tests/dialogs/DialogsTestEnv.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/ScopedEnv.h"

class DialupTest : public CfgTest {
protected:
    DialupTest() : registry_("KELVO_REGISTRY", (Temp.Path() / "registry.ini").string()) {
        std::filesystem::create_directories(Temp.Path() / "Logs");
        std::filesystem::create_directories(Temp.Path() / "flags");
        std::ofstream(Temp / "mailer.ini")
            << "[Paths]\r\nLogs=" << (Temp / "Logs") << "\r\nFlags=" << (Temp / "flags") << "\r\n";
        InitMemVorIni(Temp / "mailer.ini");
        Init();
        SetCfgUi({.AskMasterPassword = {}, .RunStartWizard = [] {}});
        EXPECT_TRUE(LoadConfig());
        EXPECT_TRUE(SaveConfig());
        EXPECT_TRUE(InitAltConfigDir(AltDir()));
        LoadAltConfig();
        MainWinHandle = RegisterWindow(Sink);
    }
    ~DialupTest() override {
        UnregisterWindow(MainWinHandle);
        MainWinHandle = 0;
        DoneAltConfig();
        (void)DoneMemVorIni();
    }

    void SetRegistry(const std::string& name, const std::string& value) {
        THklmKey key = CreateHklmKey(std::string(RegSwitchesKey));
        EXPECT_TRUE(RegWriteStr(key, name, value));
        CloseHklmKey(key);
    }
    std::filesystem::file_time_type ConfigTime() const {
        return std::filesystem::last_write_time(ConfigFile());
    }
    // Backdates config.bin, so that a save shows in its time however quick the test is.
    void BackdateConfig() {
        std::filesystem::last_write_time(ConfigFile(), ConfigTime() - std::chrono::hours(1));
    }

    TAltCfgDir AltDir() const {
        TAltCfgDir dir;
        dir.Dir = Dirs.Config;
        return dir;
    }
    static void Click(QWidget* form, const char* name) { Part<QAbstractButton>(form, name)->click(); }

    std::shared_ptr<TRecordingSink> Sink = std::make_shared<TRecordingSink>();
    TRecordingUi Ui;
    TStandInDlgServices Services;

private:
    ScopedEnv registry_;
};

// Runs act on the modal dialog of that object name once it is shown: the dialog's own loop
// runs meanwhile, as it does for a person.
inline void OnModal(const char* name, std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, name, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != name) return;
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start(5);
}
