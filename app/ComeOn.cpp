#include "app/ComeOn.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include <chrono>
#include <cstdio>
#include <thread>

#include "app/Cmdln.h"
#include "app/FlagFiles.h"
#include "app/HelpLanguage.h"
#include "app/IniThrd.h"
#include "app/MlrForm.h"
#include "app/MsgDispatcher.h"
#include "app/QtUiServices.h"
#include "config/AltRecs.h"
#include "config/CfgContainer.h"
#include "config/CfgStore.h"
#include "config/MemVorIni.h"
#include "config/MiscRecs.h"
#include "config/NodeLookup.h"
#include "config/StartupSwitches.h"
#include "core/BaseInit.h"
#include "core/GlobalFail.h"
#include "core/LngTools.h"
#include "core/LogFile.h"
#include "core/PathUtil.h"
#include "core/ThreadsLog.h"
#include "core/EventWaiter.h"
#include "core/FatalRestart.h"
#include "core/Ticks.h"
#include "core/Version.h"
#include "platform/Instance.h"
#include "platform/Signals.h"

bool StartedMinimized = false;
uint8_t StartupFlags = 0;
std::string REmsiLogPath;

namespace {

constexpr const char* InstanceMutexName = "KELVO_SEMAPHORE";
// A restarted copy waits this long for the old one to let go of the instance lock.
constexpr auto RestartLockWait = std::chrono::minutes(2);

plat::Handle instanceLock = plat::InvalidHandle;
std::string commandLine;

bool WaitForInstanceLock() {
    auto deadline = std::chrono::steady_clock::now() + RestartLockWait;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        if (plat::AcquireInstanceLock(InstanceMutexName, instanceLock) == plat::InstanceLockResult::Acquired)
            return true;
    }
    return false;
}

void CloseOnTerminationSignal() {
    auto* notifier = new QSocketNotifier(plat::TerminationRequestHandle(), QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        if (MainFormExists()) MainForm()->close();
    });
}

} // namespace

void ShowStartupError(const std::string& text, const std::string& caption) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    if (QGuiApplication::platformName() == "offscreen") return; // nobody could answer the box
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(caption), QString::fromStdString(text));
    box.setTextFormat(Qt::PlainText);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

void ReportAnotherInstance() {
    ShowStartupError("Another instance is already running", ProductName);
    std::exit(0);
}

void ReleaseSingleInstance() { plat::ReleaseInstanceLock(instanceLock); }

void CheckSingleInstance(bool startedWithDelay) {
    switch (plat::AcquireInstanceLock(InstanceMutexName, instanceLock)) {
    case plat::InstanceLockResult::Acquired:
        return;
    case plat::InstanceLockResult::Failed:
        ReportAnotherInstance();
    case plat::InstanceLockResult::HeldElsewhere:
        break;
    }
    // A restarted copy gives the old one time to finish its shutdown instead of waking it.
    if (startedWithDelay && WaitForInstanceLock()) return;
    if (!plat::SignalActivation(ActivateEventName)) ReportAnotherInstance();
    std::exit(0);
}

int StartMailer(int argc, char** argv) {
    QApplication::setApplicationName(ProductName);
    std::vector<std::string> args(argv + 1, argv + argc);
    commandLine = BuildCommandLine(args);
    if (!args.empty()) {
        if (int delay = StartDelayMs(commandLine); delay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    }
    if (!HasNewSwitch(commandLine)) CheckSingleInstance(HasDelayWord(commandLine));
    try {
        return RunMailer();
    } catch (const std::exception& e) {
        // An internal error of the start-up ends the program without the shutdown steps.
        ShowStartupError(e.what(), ProductName);
        return 1;
    }
}

int RunMailer() {
    TQtUiServices uiServices;
    SetUiServices(&uiServices);
    std::string iniFile = IniSwitchFile(commandLine);
    if (!iniFile.empty()) SetRestartArguments(" -I:\"" + iniFile + "\"");
    SetInstanceReleaser(ReleaseSingleInstance);

    ReadStartupSwitches();
    InitMemVorIni(iniFile);
    BaseInit();
    CreateMsgDispatcher();
    StartIniLookUp();
    SetLanguage(GetIniLanguage());
    if (!InitConfig() || !InitAltConfig() || !LoadConfig()) return 1;
    LoadAltConfig();
    {
        TCfgLock lock;
        StartupFlags = Cfg().Startup->Flags;
    }
    SetKeepLogFilesOpen((StartupFlags & 2) != 0);
    TrapsLogPath = MakeFullPath(GetLogsDir(), "traps.log");
    REmsiLogPath = MakeFullPath(GetLogsDir(), "r-emsi.log");
    ThreadsLogPath = MakeFullPath(GetLogsDir(), "threads.txt");
    StartTickThread();
    InitNdlUtil();
    LoadHistory();
    SelectHelpLanguage();
    ClearActiveFlags();
    CreateMailerForm();
    CloseOnTerminationSignal();
    ShowFirstView();
    QApplication::exec();

    FreeMailerForm();
    if (CfgSaveAtExit) SaveConfig();
    if (AltCfgSaveAtExit) SaveAltConfig();
    StopIniLookUp();
    // A failed write is reported by the ini layer and must not stop the rest of the shutdown.
    (void)DoneMemVorIni();
    DoneNdlUtil();
    SaveHistory();
    DoneConfig();
    DoneAltConfig();
    xBaseDone();
    FreeMsgDispatcher();
    ReleaseSingleInstance();
    SetUiServices(nullptr);
    return 0;
}
