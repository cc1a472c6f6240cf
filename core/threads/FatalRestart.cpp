/*
 * Records a fatal error, starts a replacement process and ends this one. FatalRestart uses the
 * configured log path, arguments and releaser; StartNewCopy is the ordinary restart, which returns
 * to its caller and can be diverted by a stored function. The settings are plain globals read
 * without a lock, so they are to be set before other threads start.
 */
#include "core/threads/FatalRestart.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "core/base/Version.h"
#include "core/io/LogFile.h"
#include "core/io/Processes.h"
#include "core/text/TimeText.h"
#include "core/text/TimeUtil.h"
#include "core/threads/Thread.h"
#include "platform/GatedThread.h"
#include "platform/ProcessExit.h"
#include "platform/SystemInfo.h"

std::string TrapsLogPath;

namespace {

std::string restartArguments;
std::function<void()> instanceReleaser;
std::function<bool(const std::string&)> newCopyStarter;
std::mutex fatalLock;
// 0 until a fatal error begins. It is atomic because FatalRestart reads it before taking
// fatalLock.
std::atomic<pid_t> fatalThread{0};

void WriteTrapsLine(const std::string& line) {
    if (TrapsLogPath.empty()) return;
    plat::File log;
    if (OpenLogFile(TrapsLogPath, log)) WriteLogLine(line, log);
}

} // namespace

void SetRestartArguments(const std::string& args) {
    restartArguments = args;
}
const std::string& RestartArguments() {
    return restartArguments;
}

std::string QuotedProgramFile() {
    return "\"" + plat::ExecutablePath() + "\"";
}

void SetNewCopyStarter(std::function<bool(const std::string& delayWord)> starter) {
    newCopyStarter = std::move(starter);
}

bool StartNewCopy(const std::string& delayWord) {
    if (newCopyStarter) return newCopyStarter(delayWord);
    std::string program = QuotedProgramFile();
    // Position 0 is the opening quote: /opt/app/prog in quotes has its last slash at 9, so 8
    // characters from 1 give /opt/app.
    std::string dir = program.substr(1, program.rfind('/') - 1);
    TProcessInformation copy;
    // restartArguments is joined on without a separator, so a non-empty value has to begin with a
    // blank.
    if (!ExecProcess(program + " " + delayWord + restartArguments, copy, nullptr, ShowNoActivate, 0, {}, dir))
        return false;
    CloseProcessInfo(copy);
    return true;
}

void SetInstanceReleaser(std::function<void()> release) {
    instanceReleaser = std::move(release);
}

void ReleaseInstance() {
    if (instanceReleaser) instanceReleaser();
}

std::string TrapsLine(const std::string& text, const std::string& tag, uint32_t localTime) {
    return std::string("! ") + UnixTimeStr(localTime) + " v" + VersionText + " [" + tag + "] " + text;
}

void FatalRestart(const std::string& text, const std::string& tag) {
    pid_t self = plat::CurrentThreadId();
    // This test has to precede the lock, since a std::mutex must not be locked twice by one
    // thread.
    if (fatalThread == self) plat::ExitProcessNow(1); // a fault inside the restart itself
    // Never left: a second fatal error on another thread waits here until the process ends.
    fatalLock.lock();
    fatalThread = self;
    const std::string trap = TrapsLine(text, tag, UnixTimeLocal());
    WriteTrapsLine(trap);
    TProcessInformation copy;
    // The copy is created suspended, so ReleaseInstance can free the instance lock before the copy
    // runs.
    bool started = ExecSuspended(QuotedProgramFile() + " DELAY" + restartArguments, copy, ShowMinNoActive);
    if (!started) {
        // The station is left without a mailer: whoever looks must learn why, also without a log.
        const std::string failure =
            TrapsLine("No new copy could be started: " + GetErrorMsg(), tag, UnixTimeLocal());
        WriteTrapsLine(failure);
        std::fprintf(stderr, "%s\n%s\n", trap.c_str(), failure.c_str());
    }
    ReleaseInstance();
    if (started) ResumeProcess(copy);
    plat::ExitProcessNow(1);
}
