/*
 * Turns a command line or an argument vector into a plat::SpawnRequest and starts the program.
 * ExecProcess splits the text and ExecProcessArgs takes the vector as given; both end in Spawn,
 * which translates the creation flags and then either fills TProcessInformation or sets the error
 * text. A program started by ExecSuspended waits for ResumeProcess, and CloseProcessInfo ends the
 * use of the record.
 */
#include "core/io/Processes.h"

#include "core/base/ErrorMsg.h"
#include "platform/CommandLine.h"

namespace {

// Names the program for the error text only: "  ls -l" gives "ls". Quotes have no meaning here.
std::string_view FirstWord(std::string_view cmdLine) {
    size_t start = cmdLine.find_first_not_of(' ');
    if (start == std::string_view::npos) return {};
    size_t end = cmdLine.find(' ', start);
    return cmdLine.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// The niceness that stands for a priority class.
int NicenessOf(uint32_t flags) {
    // The real-time class is tested first, so flags that hold both it and the high class give -10.
    // The normal class and no class at all give 0.
    if (flags & RealtimePriorityClass) return -10;
    if (flags & HighPriorityClass) return -5;
    if (flags & IdlePriorityClass) return 10;
    return 0;
}

bool Spawn(const std::vector<std::string>& argv, TProcessInformation& procInfo,
           const std::vector<std::string>* env, uint32_t flags, std::span<const plat::Handle> inherit,
           std::string_view dir, std::string_view errorName) {
    if (argv.empty() || argv[0].empty()) {
        SetErrorMsg("SYS00000 Exec string is empty");
        return false;
    }
    plat::SpawnRequest request;
    request.Argv = argv;
    request.Env = env;
    request.Dir = std::string(dir);
    request.Suspended = (flags & CreateSuspendedFlag) != 0;
    request.Detached = (flags & DetachedProcessFlag) != 0;
    request.Niceness = NicenessOf(flags);
    request.Inherit.assign(inherit.begin(), inherit.end());
    if (!plat::SpawnProcess(request, procInfo.Process)) {
        procInfo.ProcessId = 0;
        SetSysErrorMsg(std::string(errorName));
        return false;
    }
    procInfo.ProcessId = static_cast<uint32_t>(procInfo.Process.Pid());
    return true;
}

} // namespace

bool ExecProcessArgs(const std::vector<std::string>& argv, TProcessInformation& procInfo,
                     const std::vector<std::string>* env, [[maybe_unused]] int show, uint32_t flags,
                     std::span<const plat::Handle> inherit, std::string_view dir) {
    // argv[0] is evaluated before Spawn can refuse an empty vector, hence the test here.
    return Spawn(argv, procInfo, env, flags, inherit, dir, argv.empty() ? std::string_view{} : argv[0]);
}

bool ExecProcess(std::string_view cmdLine, TProcessInformation& procInfo, const std::vector<std::string>* env,
                 [[maybe_unused]] int show, uint32_t flags, std::span<const plat::Handle> inherit,
                 std::string_view dir) {
    if (cmdLine.empty()) {
        SetErrorMsg("SYS00000 Exec string is empty");
        return false;
    }
    return Spawn(plat::SplitCommandLine(cmdLine), procInfo, env, flags, inherit, dir, FirstWord(cmdLine));
}

std::vector<std::string> ShellCommandArgs(std::string_view command) {
    // The command stays one argument here, and the shell does the splitting.
    return {"/bin/sh", "-c", std::string(command)};
}

std::string ShellQuote(std::string_view value) {
    std::string quoted = "'";
    for (char c : value) {
        // A single quote cannot be escaped inside single quotes, so the quoted part is closed, an
        // escaped quote added and a new part opened: it's becomes 'it'\''s'. An empty value gives
        // '', which is still one word.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

bool ExecSuspended(std::string_view cmdLine, TProcessInformation& procInfo, int show) {
    return ExecProcess(cmdLine, procInfo, nullptr, show, CreateSuspendedFlag, {}, {});
}

bool ResumeProcess(TProcessInformation& procInfo) {
    return plat::ResumeProcess(procInfo.Process);
}

void CloseProcessInfo(TProcessInformation& procInfo) {
    procInfo.Process.Close();
    procInfo.ProcessId = 0;
}
