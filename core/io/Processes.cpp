#include "core/io/Processes.h"

#include "core/base/ErrorMsg.h"
#include "platform/CommandLine.h"

namespace {

std::string_view FirstWord(std::string_view cmdLine) {
    size_t start = cmdLine.find_first_not_of(' ');
    if (start == std::string_view::npos) return {};
    size_t end = cmdLine.find(' ', start);
    return cmdLine.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

} // namespace

bool ExecProcess(std::string_view cmdLine, TProcessInformation& procInfo, const std::vector<std::string>* env,
                 [[maybe_unused]] int show, uint32_t flags, std::span<const plat::Handle> inherit,
                 std::string_view dir) {
    if (cmdLine.empty()) {
        SetErrorMsg("SYS00000 Exec string is empty");
        return false;
    }
    plat::SpawnRequest request;
    request.Argv = plat::SplitCommandLine(cmdLine);
    request.Env = env;
    request.Dir = std::string(dir);
    request.Suspended = (flags & CreateSuspendedFlag) != 0;
    request.Detached = (flags & DetachedProcessFlag) != 0;
    request.LowPriority = (flags & IdlePriorityClass) != 0;
    request.Inherit.assign(inherit.begin(), inherit.end());
    if (!plat::SpawnProcess(request, procInfo.Process)) {
        procInfo.ProcessId = 0;
        SetSysErrorMsg(std::string(FirstWord(cmdLine)));
        return false;
    }
    procInfo.ProcessId = static_cast<uint32_t>(procInfo.Process.Pid());
    return true;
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
