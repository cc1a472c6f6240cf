/*
 * Turns a command text into a flag file, a sound or a started program, and follows that program to
 * its end. AttToExec strips the prefixes and picks the action; RunProcess starts the program and
 * puts it in the logger's own list. ReapLoggerProcesses logs ended programs and passes their
 * entries to the program-wide list, where ReapProcesses closes and frees them; LeaveProcesses
 * passes on the running ones too. An entry is thus owned by one list at a time, and only the
 * program-wide list is locked here.
 */
#include "engine/events/ExtProcesses.h"

#include <mutex>

#include "core/io/Dirs.h"
#include "core/io/Files.h"
#include "core/text/GlobalFail.h"
#include "core/text/NumUtil.h"
#include "core/text/PathUtil.h"
#include "core/text/StrUtil.h"
#include "core/threads/Thread.h"
#include "core/threads/Ticks.h"
#include "engine/events/ProcessColl.h"
#include "engine/log/AbstractLogger.h"
#include "platform/CommandLine.h"
#include "platform/FileOpen.h"
#include "platform/Sound.h"

namespace {

constexpr uint32_t ProgramReapSecs = 120;
constexpr std::string_view PlayPrefix = "%PLAY";

TickTimer programReapTimer;

std::string_view PriorityName(uint32_t priorityClass) {
    switch (priorityClass) {
    case NormalPriorityClass:
        return "Normal";
    case IdlePriorityClass:
        return "Low";
    case HighPriorityClass:
        return "High";
    case RealtimePriorityClass:
        return "Real-time";
    default:
        GlobalFail("_AddToExex PriorityClass=%d", priorityClass);
    }
}

std::string_view ShowName(int show, bool detached) {
    if (detached) return "Detached";
    switch (show) {
    case ShowHidden:
        return "Hidden";
    case ShowNoActivate:
        return "Normal";
    default:
        return "Minimised";
    }
}

void SecondStagePrefixes(std::string& command, TCommandPrefixes& p) {
    while (!command.empty()) {
        switch (command[0]) {
        case '*':
            p.PriorityClass = RealtimePriorityClass;
            break;
        case '+':
            p.PriorityClass = HighPriorityClass;
            break;
        case '<':
            p.PriorityClass = IdlePriorityClass;
            break;
        case '?':
            if (p.Show != ShowHidden || p.Detached) return;
            p.Show = ShowMinNoActive;
            p.Detached = true;
            command.erase(0, 1);
            continue;
        default:
            return;
        }
        command.erase(0, 1);
        return;
    }
}

// The name needs something before the suffix: ".exe" alone does not count.
bool HasExeSuffix(std::string_view word) {
    return word.size() > 4 && UpperCase(word.substr(word.size() - 4)) == ".EXE";
}

// Units of 100 ns, 10000 to the millisecond; the rest is dropped, so 12345678 becomes 1234.
std::string MSecsText(uint64_t units100ns) {
    return IntToStrSep(static_cast<int64_t>(units100ns / 10000));
}

// Under the program-wide list's lock.
void MoveToProgramList(TProcessColl& from, int64_t index) {
    TProcessColl& all = ProgramProcesses();
    auto lock = all.Locked();
    all.Add(from.DeleteAt(index));
}

// A code that cannot be read comes back as 0, so the callers treat it like a program that ended
// with 0.
uint32_t ExitCodeOr0(TProcessNfo& p) {
    uint32_t code = 0;
    if (!plat::GetExitCodeProcess(p.Info.Process, code)) return 0;
    return code;
}

} // namespace

bool IsProgramFile(std::string_view word) {
    if (HasExeSuffix(word)) return true;
    // A bare word such as "ls" has no slash and goes to the shell, even if a file of that name
    // lies in the current directory.
    return word.find('/') != std::string_view::npos && plat::IsExecutableFile(std::string(word));
}

std::string ProgramDir(const std::string& program) {
    std::string dir, name, ext;
    SplitPath(program, dir, name, ext);
    dir = StripBackslash(dir);
    return !dir.empty() && DirectoryState(dir) == 1 ? dir : std::string();
}

TProcessColl& ProgramProcesses() {
    static TProcessColl processes;
    return processes;
}

bool ParseCommandPrefixes(std::string& command, TCommandPrefixes& prefixes) {
    prefixes = {};
    if (command.empty()) return false;
    switch (command[0]) {
    case '!':
        prefixes.Show = ShowNoActivate;
        command.erase(0, 1);
        break;
    case '>':
        prefixes.FileFlag = true;
        command.erase(0, 1);
        // The rest is a file name, so no second-stage sign is looked for in it.
        return true;
    case '?':
        prefixes.Show = ShowHidden;
        command.erase(0, 1);
        break;
    default:
        break;
    }
    SecondStagePrefixes(command, prefixes);
    return true;
}

bool AttToExec(std::string_view command, TAbstractLogger& logger) {
    std::string text(command);
    TCommandPrefixes p;
    if (!ParseCommandPrefixes(text, p)) {
        logger.Log(0, Format("AttToExec(%s) failed", command));
        return false;
    }
    if (p.FileFlag) {
        logger.Log(4, Format("Setting file-flag %s", text));
        plat::File flag = OpenFileByMode(text, FmWrite | FmCreateNew);
        // Nothing is written: the file is closed at once, and a failed close counts as a failure
        // too.
        if (!flag || !CloseFileHandle(flag)) {
            SetSysErrorMsg(text);
            LogThreadErrorTo(logger);
            return false;
        }
        return true;
    }
    if (HasUpperPrefix(PlayPrefix, text)) {
        std::string sound = TrimBlanks(std::string_view(text).substr(PlayPrefix.size()));
        logger.Log(4, Format("Filemask matched, playing sound from file '%s'", sound));
        if (!plat::RegularFileExists(sound)) {
            logger.Log(4, "Sound file not exist");
            return false;
        }
        plat::PlaySoundFileAsync(sound);
        return true;
    }
    RunProcess(text, logger, p.PriorityClass, p.Show, p.Detached);
    // RunProcess gives no result, so true means that the command was handed on, not that it
    // started.
    return true;
}

void RunProcess(std::string_view command, TAbstractLogger& logger, uint32_t priorityClass, int show,
                bool detached) {
    // Looked up first because an unknown class ends in GlobalFail, before anything has been
    // started.
    const std::string_view priority = PriorityName(priorityClass);
    TProcessColl& processes = logger.GetProcessColl();
    // Ended programs count too until ReapLoggerProcesses moves them out; with 31 entries one more
    // starts, with 32 none.
    if (processes.Count() >= MaxOwnerProcesses) {
        logger.Log(0, Format("Too many processes are running - cannot execute \"%s\"", command));
        return;
    }
    std::vector<std::string> argv = plat::SplitCommandLine(command);
    std::string dir;
    std::string_view message;
    if (!argv.empty() && IsProgramFile(argv[0])) {
        dir = ProgramDir(argv[0]);
        message = "Executing program \"%s\" %s/%s (PID=%x)";
    } else {
        argv = ShellCommandArgs(command);
        message = "Executing command \"%s\" %s/%s (PID=%x)";
    }
    // Started suspended so that the program does nothing before it is logged and listed;
    // ResumeProcess then lets it go.
    uint32_t flags = priorityClass | CreateSuspendedFlag | (detached ? DetachedProcessFlag : 0);
    auto nfo = std::make_unique<TProcessNfo>();
    nfo->Command = std::string(command);
    if (!ExecProcessArgs(argv, nfo->Info, nullptr, show, flags, {}, dir)) {
        LogThreadErrorTo(logger);
        return;
    }
    logger.Log(4, Format(message, command, ShowName(show, detached), priority, nfo->Info.ProcessId));
    // Taken before the move, which empties nfo; the list owns the object from then on.
    TProcessNfo* started = nfo.get();
    processes.Add(std::move(nfo));
    ResumeProcess(started->Info);
}

void LogProcessExit(TAbstractLogger& logger, TProcessNfo& process, bool withName, std::string_view name) {
    const uint32_t pid = process.Info.ProcessId;
    uint32_t code = 0;
    if (!plat::GetExitCodeProcess(process.Info.Process, code)) {
        SetSysErrorMsg(Format("PID %x", pid));
        return;
    }
    if (code == plat::StillActive) {
        logger.Log(0, Format("PID %x is still active", pid));
        return;
    }
    plat::ProcessTimes times;
    if (plat::GetProcessTimes(process.Info.Process, times)) {
        const std::string run = MSecsText(times.Exit - times.Creation);
        const std::string user = MSecsText(times.User);
        const std::string kernel = MSecsText(times.Kernel);
        if (withName)
            logger.Log(4, Format("\"%s\" (PID=%x) exit code = %d. Times (run/user/kernel) = %s/%s/%s msec.",
                                 name, pid, code, run, user, kernel));
        else
            logger.Log(4, Format("Exit code = %d. Times (run/user/kernel) = %s/%s/%s msec.", code, run, user,
                                 kernel));
        return;
    }
    if (withName)
        logger.Log(4, Format("\"%s\" (PID=%x) exit code = %d", name, pid, code));
    else
        logger.Log(4, Format("Exit code = %d", code));
}

void ReapLoggerProcesses(TAbstractLogger& logger) {
    TProcessColl& processes = logger.GetProcessColl();
    // Backwards, because moving an entry out shifts those after it.
    for (int64_t i = processes.Count() - 1; i >= 0; --i) {
        TProcessNfo& p = *processes.Nfo(i);
        if (ExitCodeOr0(p) == plat::StillActive) continue;
        // Logged before the move: once in the program-wide list, the entry may be closed and freed
        // by ReapProcesses.
        LogProcessExit(logger, p, true, p.Command);
        MoveToProgramList(processes, i);
    }
}

void LeaveProcesses(TAbstractLogger& logger) {
    // Ended programs are logged with their exit code first, so the loop below meets the ones that
    // were still running.
    ReapLoggerProcesses(logger);
    TProcessColl& processes = logger.GetProcessColl();
    for (int64_t i = processes.Count() - 1; i >= 0; --i) {
        TProcessNfo& p = *processes.Nfo(i);
        logger.Log(4,
                   Format("Process \"%s\" (PID=%x) is leaving in background", p.Command, p.Info.ProcessId));
        MoveToProgramList(processes, i);
    }
}

void ReapProcesses() {
    TProcessColl& all = ProgramProcesses();
    auto lock = all.Locked();
    // The timer is tested under the list's lock, so callers on several threads share one pass; the
    // first call, with no timer installed, reaps at once.
    if (TimerInstalled(programReapTimer) && !TimerExpired(programReapTimer)) return;
    SetTimerSecs(programReapTimer, ProgramReapSecs);
    for (int64_t i = all.Count() - 1; i >= 0; --i) {
        TProcessNfo& p = *all.Nfo(i);
        if (ExitCodeOr0(p) == plat::StillActive) continue;
        // The handles stay open until here, which is why an exit code can still be read from
        // entries in this list.
        CloseProcessInfo(p.Info);
        all.FreeAt(i);
    }
}

bool LogThreadErrorTo(TAbstractLogger& logger) {
    std::string text = GetErrorMsg();
    if (text.empty()) return false;
    logger.Log(0, text);
    return true;
}
