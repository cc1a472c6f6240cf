/*
 * Looks into the flags directory and acts on the files found or missed there. PeriodicFlagFiles
 * limits how often this happens, the plain ProcessFlagFiles gathers settings and copies of the
 * lists, and the one with parameters runs the passes: control and user flags, then line flags,
 * then daemon flags. The first pass also judges the directory, and its refusal stops the other
 * two. Line and daemon work goes through TFlagActions, which ProgramFlagActions binds to the
 * running program.
 */
#include "app/FlagFiles.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>

#include "app/DaemonControl.h"
#include "app/LineControl.h"
#include "app/MlrForm.h"
#include "app/ProgramTitle.h"
#include "app/Restart.h"
#include "config/flags/LineFlags.h"
#include "config/flags/RequestExit.h"
#include "config/ini/MemVorIni.h"
#include "config/records/AltRecs.h"
#include "config/records/CfgContainer.h"
#include "config/records/DialupRecs.h"
#include "config/store/CfgStore.h"
#include "core/base/xBase.h"
#include "core/io/xIo.h"
#include "core/text/StrUtil.h"
#include "core/text/xText.h"
#include "core/threads/xThreads.h"
#include "engine/Mailer.h"
#include "platform/DirectoryCalls.h"
#include "platform/Errors.h"
#include "platform/File.h"
#include "platform/FileMoves.h"
#include "platform/FileOpen.h"
#include "platform/Ownership.h"

namespace {

std::function<void(const std::string&)> flagsLogger;
std::mutex flagsLock;
std::atomic<bool> checkAgain{false};
TickTimer flagsTimer;
// The last refusal of the flags directory logged, so that it is logged once while it lasts.
std::string refusalReported;
// Guards wiredMessages alone; the flag check takes it just for the moment of a lookup.
std::mutex wiredLock;
std::set<uint32_t> wiredMessages;
// Lines whose close flag was taken while their thread still ends: their open flag waits, so
// that both flags together close the line and then open it again.
std::set<int32_t> closingLines;

// Until a logger is set, the text goes to stderr.
void FlagLog(const std::string& text) {
    if (flagsLogger)
        flagsLogger(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

// A flag counts only as a regular file: a directory or a link of that name is not a flag.
bool FlagPresent(const std::string& path) {
    return plat::IsRegularFile(path);
}

// Wider than FlagPresent: a directory of that name takes the name too, so the flag does not count
// as missing.
bool NameTaken(const std::string& path) {
    plat::FileStatus status;
    return plat::StatPath(path, status);
}

void DeleteFlag(const std::string& path) {
    (void)plat::RemoveFile(path);
}

// Asks for a new file that follows no link and that the owner alone can read and write. The result
// is dropped, so callers carry on even when nothing was created.
void CreateFlag(const std::string& path) {
    plat::FileOpenRequest request;
    request.Access = plat::FileAccess::Write;
    request.Creation = plat::FileCreation::CreateNew;
    request.NoFollow = true;
    request.Permissions = 0600;
    (void)plat::File::Open(path, request);
}

// A failed start is logged but not returned, so a flag without a prefix is deleted in that case as
// well.
void RunFlagProgram(const std::string& command) {
    TProcessInformation info;
    if (ExecProcess(command, info, nullptr, ShowMinNoActive, 0, {}, ""))
        CloseProcessInfo(info);
    else
        FlagLog(GetErrorMsg());
}

// Flags are looked up in the flags directory whatever case the other program wrote them in.
std::string FlagPath(const std::string& dir, const std::string& name) {
    // Without a match the name is joined as given, which is also the path CreateFlag then uses.
    if (auto found = FindFileNoCase(dir, name)) return *found;
    return MakeFullPath(dir, name);
}

struct ControlFlag {
    const char* name;
    const char* logText;
    uint32_t message; // 0: exit
};

// An entry with a message is passed over until SetControlFlagWired has been called for it; each
// log text takes the flag's path as its one argument.
constexpr ControlFlag controlFlags[] = {
    {"EXIT.NOW", "Detected %s - exiting", 0},
    {"NODELIST.OK", "Detected %s - forced nodelist compilation", WM_COMPILE_NODELIST},
    {"PASSWORD.OK", "Detected %s - forced password list import", WM_IMPORT_PASSWORDS},
    {"DUPOVR.OK", "Detected %s - forced dial-up nodes list import", WM_IMPORT_DIALUP_OVERRIDES},
    {"IPOVR.OK", "Detected %s - forced TCP/IP nodes list import", WM_IMPORT_IP_OVERRIDES},
};

// The first character of the name picks the rule. '&' acts when the file is missing and creates
// it, so it acts once until somebody removes the file. '*' acts at each check while the file is
// missing, '?' at each check while it is present, and both leave the directory alone. Without a
// prefix the file triggers the action and is deleted.
void ProcessUserFlag(const TFlagCheck& check, const TUserFlag& userFlag) {
    std::string name = userFlag.Name;
    char kind = 0;
    if (!name.empty() && (name[0] == '&' || name[0] == '*' || name[0] == '?')) {
        kind = name[0];
        name.erase(0, 1);
    }
    // A name that was nothing but its prefix ends here, before name[0] is read.
    if (name.empty()) return;
    // An absolute path is used exactly as written, case included, and may lie outside the flags
    // directory.
    std::string flag = name[0] == '/' ? name : FlagPath(check.FlagsDir, name);
    std::string command = StripFlagCommandOptions(userFlag.Command);
    // These two are not opposites: a directory of that name is neither present nor missing, so no
    // rule acts on it.
    bool present = FlagPresent(flag);
    bool missing = !NameTaken(flag);
    if (IsFlagCommand(userFlag.Command)) {
        command = userFlag.Command;
        switch (kind) {
        case '&':
            if (missing) {
                CreateFlag(flag);
                ProcessFlagCommand(command, flag);
            }
            break;
        case '*':
            if (missing) ProcessFlagCommand(command, flag);
            break;
        case '?':
            if (present) ProcessFlagCommand(command, flag);
            break;
        default:
            if (present) {
                // Deleted before the command runs, since the command may end or restart the
                // program and the next copy would find the flag again.
                DeleteFlag(flag);
                ProcessFlagCommand(command, flag);
            }
        }
        return;
    }
    switch (kind) {
    case '&':
    case '*':
        if (!missing) break;
        if (kind == '&') CreateFlag(flag);
        FlagLog(Format("Do not detected %s - forced executing %s", flag, command));
        RunFlagProgram(command);
        break;
    case '?':
        if (!present) break;
        FlagLog(Format("Detected %s - forced executing %s", flag, command));
        RunFlagProgram(command);
        break;
    default:
        if (!present) break;
        FlagLog(Format("Detected %s - forced executing %s", flag, userFlag.Command));
        RunFlagProgram(command);
        // Unlike with the built-in commands, the file is still there while the program is being
        // started.
        DeleteFlag(flag);
    }
}

// Takes the flag when it is there as a regular file.
bool TakeFlag(const std::string& path) {
    if (!FlagPresent(path)) return false;
    DeleteFlag(path);
    return true;
}

std::vector<TFlagLine> DialupLinesCopy() {
    std::vector<TFlagLine> lines;
    // The lock covers just the copying, so lines are later opened and closed without it.
    TCfgLock lock;
    Cfg().Lines->ForEach([&](const TObject* item) {
        const auto* line = static_cast<const TLineRec*>(item);
        lines.push_back({line->Id, line->FName});
    });
    return lines;
}

std::vector<TUserFlag> UserFlagsCopy() {
    std::vector<TUserFlag> flags;
    TAltFlags alt = CopyAltFlags();
    if (!alt.Files || !alt.Commands) return flags;
    // File and command belong together by index; entries beyond the shorter list are ignored.
    for (int64_t i = 0; i < alt.Files->Count() && i < alt.Commands->Count(); ++i)
        flags.push_back({alt.Files->StringAt(i), alt.Commands->StringAt(i)});
    return flags;
}

} // namespace

void SetFlagsLogger(std::function<void(const std::string&)> logger) {
    flagsLogger = std::move(logger);
}

// The logger and the check timer keep their state.
void ResetFlagFilesState() {
    refusalReported.clear();
    closingLines.clear();
    std::lock_guard lock(wiredLock);
    wiredMessages.clear();
}

void SetControlFlagWired(uint32_t message, bool wired) {
    std::lock_guard lock(wiredLock);
    if (wired)
        wiredMessages.insert(message);
    else
        wiredMessages.erase(message);
}

bool ControlFlagWired(uint32_t message) {
    std::lock_guard lock(wiredLock);
    return wiredMessages.contains(message);
}

// "%RESTART" is matched as a prefix because its number and closing percent sign follow; the other
// two must match whole.
bool IsFlagCommand(std::string_view command) {
    std::string upper = UpperCase(command);
    return upper == "%EXITNOW%" || upper == "%NEWCFG%" || upper.rfind("%RESTART", 0) == 0;
}

// Makes one pass per option character in the listed order, so the order in the text matters:
// "#*+prog" becomes "prog", but "+#prog" becomes "#prog", because the pass for '#' is over when
// the '+' goes.
std::string StripFlagCommandOptions(std::string_view command) {
    std::string s(command);
    for (char option : std::string_view("#*<>+?")) {
        size_t n = 0;
        while (n < s.size() && s[n] == option) ++n;
        s.erase(0, n);
    }
    return s;
}

void ProcessFlagCommand(const std::string& command, const std::string& flag) {
    std::string upper = UpperCase(command);
    if (upper == "%EXITNOW%") {
        FlagLog(Format("Detected %s - exit is defined for this flag", flag));
        RequestExit();
        return;
    }
    if (upper.rfind("%RESTART", 0) != 0) return; // %NEWCFG% is accepted and does nothing
    FlagLog(Format("Detected %s - restart is defined for this flag", flag));
    // "%RESTART" has eight characters. "%RESTART7000%" leaves "7000%", the sign is found at 4 and
    // the number is "7000". A smaller one such as "%RESTART100%" is raised to 5000 below.
    std::string rest = command.substr(8);
    auto close = rest.find('%');
    if (close == std::string::npos) {
        FlagLog(Format("Format of %s is invalid (not closed by \"%%\")", command));
        return;
    }
    std::string number = rest.substr(0, close);
    // Not a number: reported like a missing "%" instead of failing the whole program.
    if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos) {
        FlagLog(Format("Format of %s is invalid (not closed by \"%%\")", command));
        return;
    }
    // Without a new copy, ending this one would leave the station without a mailer.
    if (!RestartProgram(std::max(std::stoi(number), 5000)))
        FlagLog(Format("Restart failed, running on: %s", GetErrorMsg()));
}

// False means the directory cannot be used, and the caller must then leave the line and daemon
// flags alone too. User flags are handled here as well, after the control flags.
bool ProcessControlFlags(const TFlagCheck& check) {
    // Anybody who can write there could stop, restart and steer the program.
    auto refuse = [&check](const std::string& why) {
        std::string text = "The flags directory " + check.FlagsDir + " " + why + ": its flags are ignored";
        // Another reason makes another text, so a change from one refusal to the next is logged.
        if (text != refusalReported) FlagLog(text);
        refusalReported = std::move(text);
    };
    switch (plat::CheckDirectorySafety(check.FlagsDir)) {
    case plat::DirectorySafety::NotADirectory:
        // Logged at each check while the file is in the way, as this case does not go through
        // refuse.
        FlagLog(Format("Please remove file %s from the %s directory", check.FlagsDir, check.HomeDir));
        return false;
    case plat::DirectorySafety::Missing:
        // After creating the directory the check goes on: it holds no flags yet, but '&' and '*'
        // user flags act on missing files.
        if (!MakeFlagsDir(check.FlagsDir)) return false;
        break;
    case plat::DirectorySafety::Unreadable:
        refuse("cannot be checked (" + plat::SystemErrorText(plat::LastError()) + ")");
        return false;
    case plat::DirectorySafety::OwnedByOther:
        refuse("is owned by another user");
        return false;
    case plat::DirectorySafety::WritableByOthers:
        refuse("can be written by other users");
        return false;
    case plat::DirectorySafety::Safe:
        break;
    }
    // Once the directory is accepted, the same refusal would be news again and is logged anew.
    refusalReported.clear();
    for (const ControlFlag& control : controlFlags) {
        // A flag whose service has not landed waits for it, untouched.
        if (control.message != 0 && !ControlFlagWired(control.message)) continue;
        std::string flag = FlagPath(check.FlagsDir, control.name);
        if (!FlagPresent(flag)) continue;
        // Removed before the exit or message is requested, so that the next check does not find it
        // and ask a second time.
        DeleteFlag(flag);
        FlagLog(Format(control.logText, flag));
        if (control.message == 0)
            RequestExit();
        else
            PostMainMsg(control.message);
    }
    for (const TUserFlag& userFlag : check.UserFlags) ProcessUserFlag(check, userFlag);
    return true;
}

// Returns true when a line was closed or opened, which tells the caller to announce the change.
// With both flags of a line present, one check takes the close flag and notes the id; following
// checks skip the line while its thread runs; the first check after its end takes the open flag.
bool ProcessLineFlags(const TFlagCheck& check, const TFlagActions& actions) {
    bool changed = false;
    // Must come before the loop, or a line that has just ended would wait one more check for its
    // open flag.
    std::erase_if(closingLines, [&](int32_t id) { return !actions.LineRunning(id); });
    for (const TFlagLine& line : check.Lines) {
        // The name is the user's: made safe so that the flag stays inside the directory.
        if (TakeFlag(FlagPath(check.FlagsDir, LineFlagName("close.", line.Name)))) {
            if (actions.CloseLine(line.Id)) {
                closingLines.insert(line.Id);
                actions.ShowClosed(line.Name + " closed");
                changed = true;
            }
            // Also reached when CloseLine returned false; the open flag is then looked at in the
            // next check, as the id was not noted.
            continue;
        }
        if (closingLines.contains(line.Id)) continue;
        if (TakeFlag(FlagPath(check.FlagsDir, LineFlagName("open.", line.Name))) && actions.OpenLine(line.Id))
            changed = true;
    }
    return changed;
}

// Both flags are taken before either is judged, so none stays behind for the next check. Open wins
// when both are there: a stopped daemon starts and a running one keeps running.
void ProcessDaemonFlags(const TFlagCheck& check, const TFlagActions& actions) {
    const bool open = TakeFlag(FlagPath(check.FlagsDir, "open.ip"));
    const bool close = TakeFlag(FlagPath(check.FlagsDir, "close.ip"));
    const bool running = actions.DaemonRunning();
    if ((open && !running) || (!open && close && running)) actions.ToggleDaemon();
}

TFlagActions ProgramFlagActions() {
    TFlagActions actions;
    actions.OpenLine = [](int32_t id) {
        const bool wasRunning = RunningDialupLine(id) != nullptr;
        // A line that was already running counts as not opened, so its flag causes no rebuild of
        // tabs and menus.
        return OpenDialupLine(id, NoOwnerWnd) != nullptr && !wasRunning;
    };
    actions.CloseLine = CloseDialupLine;
    actions.LineRunning = [](int32_t id) { return RunningDialupLine(id) != nullptr; };
    actions.DaemonRunning = DaemonRunning;
    // Passes false because a flag file has no user at hand to confirm the shutdown.
    actions.ToggleDaemon = [] { (void)ToggleDaemon(false); };
    actions.ShowClosed = [](const std::string& text) {
        TProgramTitle title;
        title.Title = text;
        title.Hint = text;
        ShowProgramTitle(title);
    };
    return actions;
}

void ProcessFlagFiles(const TFlagCheck& check, const TFlagActions& actions) {
    // The daemon's stop handles window messages meanwhile, the watcher's next check among them:
    // that one runs once this one is done.
    std::unique_lock lock(flagsLock, std::try_to_lock);
    if (!lock.owns_lock()) {
        checkAgain = true;
        return;
    }
    do {
        // Cleared before the passes, so a request made during them survives to the loop condition
        // and brings another round with the same lists.
        checkAgain = false;
        if (!ProcessControlFlags(check)) return;
        if (ProcessLineFlags(check, actions)) PostLinesChanged();
        ProcessDaemonFlags(check, actions);
    } while (checkAgain);
}

void ProcessFlagFiles() {
    auto settings = MemVorIni();
    // The lists are copies made now; lines or user flags changed during the check count from the
    // next one.
    ProcessFlagFiles({settings->FlagsDir, GetHomeDir(), UserFlagsCopy(), DialupLinesCopy()},
                     ProgramFlagActions());
}

void PeriodicFlagFiles(bool force) {
    // The first call finds no timer installed and checks at once.
    if (!force && TimerInstalled(flagsTimer) && !TimerExpired(flagsTimer)) return;
    // Restarted before the work, so the period runs from the start of a check. The setting is read
    // anew each time, so a changed period applies from the next check on.
    SetTimerSecs(flagsTimer, MemVorIni()->FlagsCheckPeriod);
    ProcessFlagFiles();
}

// True does not mean the directory is usable: anything already at that path gives true, even a
// plain file. ProcessControlFlags judges that itself.
bool MakeFlagsDir(const std::string& dir) {
    if (plat::CheckDirectorySafety(dir) != plat::DirectorySafety::Missing) return true;
    // The parent levels come first; just the last one is created as a private directory.
    CreateDirPath(MakeFullPath(dir, ".."));
    return plat::CreatePrivateDirectory(dir);
}

// Removes the state files of the daemon and of each configured line. RunMailer calls it before the
// daemon or a line starts, because later it would delete the files of running ones.
void ClearActiveFlags() {
    std::vector<std::string> names{"active.ip", "current.ip"};
    {
        // Names are collected under the lock and the files deleted after its release, so the
        // configuration is not held during disk work.
        TCfgLock lock;
        Cfg().Lines->ForEach([&](const TObject* line) {
            names.push_back(LineFlagName("active.", static_cast<const TLineRec*>(line)->FName));
        });
    }
    std::string dir = MemVorIni()->FlagsDir;
    for (const std::string& name : names) DeleteFlag(FlagPath(dir, name));
    ClearIpLineStateFiles(dir);
}
