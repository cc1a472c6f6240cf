#include "app/ComeOn.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QSocketNotifier>

#include <chrono>
#include <cstdio>

#include "app/CfgDialogs.h"
#include "app/Cmdln.h"
#include "app/FlagFiles.h"
#include "app/HelpLanguage.h"
#include "app/HelpTopics.h"
#include "app/IniFallback.h"
#include "app/IniThrd.h"
#include "app/LineControl.h"
#include "app/MlrForm.h"
#include "app/MsgDispatcher.h"
#include "app/QtUiServices.h"
#include "app/StartLanguage.h"
#include "app/Termination.h"
#include "config/inbound/BadWazoo.h"
#include "config/ini/MemVorIni.h"
#include "config/ini/RegSwitches.h"
#include "config/ini/StartupSwitches.h"
#include "config/nodelist/NodeLookup.h"
#include "config/records/AltRecs.h"
#include "config/records/CfgContainer.h"
#include "config/records/MiscRecs.h"
#include "config/store/CfgStore.h"
#include "core/base/xBase.h"
#include "core/io/xIo.h"
#include "core/text/xText.h"
#include "core/threads/xThreads.h"
#include "engine/Mailer.h"
#include "engine/log/EngineLogs.h"
#include "engine/log/OdbcLog.h"
#include "engine/outbound/Outbound.h"
#include "engine/traffic/CommonLog.h"
#include "platform/Instance.h"
#include "platform/PathDiagnosis.h"
#include "platform/Signals.h"
#include "resources/LngIds.h"
#include "widgets/History.h"

bool StartedMinimized = false;
bool AnsweredWithoutDisplay = false;
uint8_t StartupFlags = 0;
std::string REmsiLogPath;

namespace {

constexpr const char* InstanceMutexName = "KELVO_SEMAPHORE";
// A restarted copy waits this long for the old one to let go of the instance lock.
constexpr auto RestartLockWait = std::chrono::minutes(2);

plat::InstanceLock instanceLock;
std::string commandLine;

// A termination signal ends the wait and the program: nothing runs yet.
bool WaitForInstanceLock() {
    auto deadline = std::chrono::steady_clock::now() + RestartLockWait;
    while (std::chrono::steady_clock::now() < deadline) {
        if (plat::WaitTerminationRequest(250)) std::exit(0);
        std::string why;
        if (plat::AcquireInstanceLock(InstanceMutexName, instanceLock, why) ==
            plat::InstanceLockResult::Acquired)
            return true;
    }
    return false;
}

// Nobody could see a box or answer a question there.
bool WithoutDisplay() {
    QString platform = QGuiApplication::platformName();
    return platform == "offscreen" || platform == "minimal";
}

std::string WithoutGfPrefix(std::string text) {
    if (text.rfind("GF ", 0) == 0) text.erase(0, 3);
    return text;
}

std::string ParentDir(const std::string& file) {
    auto slash = file.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

// What start-up got running, so that a refused start stops exactly that, newest first.
struct TStartedParts {
    bool Base = false;
    bool Dispatcher = false;
    bool IniLookUp = false;
    bool Config = false;
    bool AltConfig = false;
    bool OdbcLog = false;
};

// Writes nothing: neither mailer.ini nor a configuration file is saved by a refused start.
void StopStartedParts(const TStartedParts& parts) {
    if (parts.IniLookUp) StopIniLookUp();
    if (parts.AltConfig) DoneAltConfig();
    if (parts.OdbcLog) StopOdbcLog();
    if (parts.Config) DoneConfig();
    if (parts.Base) {
        try {
            xBaseDone();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
    }
    if (parts.Dispatcher) FreeMsgDispatcher();
    ReleaseSingleInstance();
}

// Parts of the one line of a refused start, the empty ones left out.
std::string Joined(const std::string& first, const std::string& second) {
    if (second.empty() || second == first) return first;
    if (first.empty()) return second;
    return first + ": " + second;
}

// What start-up is loading, for the reason of a refusal.
enum class TStartStep { Settings, Config, AltConfig };

// The start's own failures are raised with fixed texts; the user reads them in the interface
// language. Any other internal error stays as it was raised.
std::string StartFailureText(std::string raised) {
    raised = WithoutGfPrefix(std::move(raised));
    if (raised == "Failed to load config") return LngStr(LngStartConfigFailed);
    if (raised == "Failed to load altconfig") return LngStr(LngStartAltConfigFailed);
    return raised;
}

} // namespace

void ShowStartupError(const std::string& text, const std::string& caption) {
    std::string line = caption + ": " + text;
    for (char& c : line)
        if (static_cast<unsigned char>(c) < ' ') c = ' ';
    std::fprintf(stderr, "%s\n", line.c_str());
    if (WithoutDisplay() || TerminationRequested()) return; // nobody could answer the box
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(caption), QString::fromStdString(text));
    box.setTextFormat(Qt::PlainText);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // Also before the signal watcher of the start-up exists: the box never outlasts a signal.
    QSocketNotifier signalled(plat::TerminationRequestHandle(), QSocketNotifier::Read);
    QObject::connect(&signalled, &QSocketNotifier::activated, &box, &QMessageBox::reject);
    box.exec();
}

void ReportAnotherInstance() {
    ShowStartupError(LngStr(LngStartAnotherInstance), ProductName);
    std::exit(0);
}

void ReleaseSingleInstance() {
    plat::ReleaseInstanceLock(instanceLock);
}

void CheckSingleInstance(bool startedWithDelay) {
    std::string why;
    switch (plat::AcquireInstanceLock(InstanceMutexName, instanceLock, why)) {
    case plat::InstanceLockResult::Acquired:
        return;
    case plat::InstanceLockResult::Failed:
        // Not another instance: a lock we cannot trust. Nothing runs, so say so and fail.
        ShowStartupError(why, ProductName);
        std::exit(1);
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
        // A termination signal during the wait ends the program before anything runs.
        if (int delay = StartDelayMs(commandLine); delay > 0 && plat::WaitTerminationRequest(delay)) return 0;
    }
    if (!HasNewSwitch(commandLine)) CheckSingleInstance(HasDelayWord(commandLine));
    return RunMailer();
}

int RunMailer() {
    TQtUiServices uiServices;
    uiServices.SetUnattended(WithoutDisplay() && !AnsweredWithoutDisplay);
    SetUiServices(&uiServices);
    InstallCfgDialogs(uiServices);
    InstallHelp();
    WatchTerminationSignals(uiServices);
    TStartedParts parts;
    TStartStep step = TStartStep::Settings;
    auto refuse = [&](const std::string& text) {
        StopStartedParts(parts);
        uiServices.ReleaseNotices(false);
        ShowStartupError(text, ProductName);
        RemoveCfgDialogs();
        RemoveHelp();
        SetUiServices(nullptr);
        return 1;
    };

    TIniSwitch iniSwitch = ReadIniSwitch(commandLine, plat::CurrentDirectory());
    if (iniSwitch.TooLong) return refuse(FormatLng(LngStartIniTooLong, MaxSwitchLength));
    if (!iniSwitch.File.empty()) SetRestartArguments(" -I:\"" + iniSwitch.File + "\"");
    SetInstanceReleaser(ReleaseSingleInstance);

    uiServices.HoldNotices();
    try {
        ReadStartupSwitches();
        InitMemVorIni(iniSwitch.File);
        BaseInit();
        parts.Base = true;
        if (GetRegBool(RegSwitch::OdbcLogging, false)) {
            StartOdbcLog();
            parts.OdbcLog = true;
        }
        CreateMsgDispatcher();
        parts.Dispatcher = true;
        StartIniLookUp();
        parts.IniLookUp = true;
        SetStartLanguage(QLocale::system().name().toStdString());
        ReportIniFallback(iniSwitch.File);
        step = TStartStep::Config;
        parts.Config = true;
        if (!InitConfig())
            return refuse(Joined(uiServices.LastNotice(), plat::DirectoryCreateFailure(GetConfigDir())));
        parts.AltConfig = true;
        if (!InitAltConfig())
            return refuse(Joined(uiServices.LastNotice(),
                                 plat::DirectoryCreateFailure(ParentDir(AltConfigFileName()))));
        if (!LoadConfig())
            return refuse(
                Joined(LngStr(LngStartConfigFailed), FormatLng(LngStartNoMasterPassword, ConfigFileName())));
        step = TStartStep::AltConfig;
        LoadAltConfig();
    } catch (const std::exception& e) {
        std::string notice = uiServices.LastNotice();
        if (notice.empty() && step == TStartStep::Config)
            notice = FormatLng(LngStartNotConfigFile, ConfigFileName());
        if (notice.empty() && step == TStartStep::AltConfig)
            notice = FormatLng(LngStartNotConfigFile, AltConfigFileName());
        // An internal error of the start-up ends the program without the shutdown steps.
        return refuse(Joined(StartFailureText(e.what()), notice));
    }
    uiServices.ReleaseNotices(true);
    {
        TCfgLock lock;
        StartupFlags = Cfg().Startup->Flags;
    }
    SetKeepLogFilesOpen((StartupFlags & 2) != 0);
    TrapsLogPath = MakeFullPath(GetLogsDir(), "traps.log");
    REmsiLogPath = MakeFullPath(GetLogsDir(), "r-emsi.log");
    ThreadsLogPath = MakeFullPath(GetLogsDir(), "threads.txt");
    StartEngineLogs(GetLogsDir());
    InitCommonLog();
    StartTickThread();
    InitOutbound();
    InitNdlUtil();
    StartMailerServices();
    // The stored histories hold items of the widget layer's classes.
    RegisterHistoryClasses();
    LoadHistory();
    (void)OpenBWZLog();
    SelectHelpLanguage();
    // Before the window watches it and before a line or the daemon writes there.
    (void)MakeFlagsDir(MemVorIni()->FlagsDir);
    ClearActiveFlags();
    CreateMailerForm();
    if (parts.OdbcLog) (void)SetOdbcErrorFile(MakeFullPath(GetLogsDir(), "odbcerr.log"));
    if ((StartupFlags & 1) != 0) (void)RunDaemon();
    StartLines();
    ShowFirstView();
    // A signal during start-up had no window to close yet: go straight to the shutdown.
    if (!TerminationRequested()) QApplication::exec();

    FreeMailerForm();
    if (CfgSaveAtExit) SaveConfig();
    if (AltCfgSaveAtExit) SaveAltConfig();
    StopIniLookUp();
    // A failed write is reported by the ini layer and must not stop the rest of the shutdown.
    (void)DoneMemVorIni();
    StopLines();
    StopDaemon(ProcessLineMessages);
    DropAllPolls();
    DoneMailers();
    DoneOutbound();
    DoneNdlUtil();
    StopEngineLogs();
    DoneCommonLog();
    // The list is written by atomic replacement: a failed write leaves the last one whole.
    (void)CloseBWZLog();
    SaveHistory();
    DoneConfig();
    DoneAltConfig();
    StopOdbcLog();
    xBaseDone();
    FreeMsgDispatcher();
    ReleaseSingleInstance();
    RemoveCfgDialogs();
    RemoveHelp();
    SetUiServices(nullptr);
    return 0;
}
