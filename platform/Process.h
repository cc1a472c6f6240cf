#pragma once
// Child processes. A process handle is a pidfd: plat::WaitForHandles sees it readable once the
// child has ended. Exit codes come from waitid, killing goes through pidfd_send_signal. A child
// gets no descriptor of ours above 2 (unless named in Inherit), an empty signal mask and default
// signal dispositions.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Handles.h"

namespace plat {

// The exit code of a process that is still running.
constexpr uint32_t StillActive = 259;

struct SpawnRequest {
    std::vector<std::string> Argv;                 // Argv[0] is looked up in PATH when it holds no "/"
    const std::vector<std::string>* Env = nullptr; // "NAME=value" entries; nullptr: our own environment
    std::string Dir;                               // working directory; empty: ours
    bool Suspended = false;                        // stopped until ResumeProcess
    bool Detached = false;                         // a session of its own, away from our terminal
    bool LowPriority = false;                      // niceness raised (a refusal is ignored)
    std::vector<Handle> Inherit;                   // descriptors the child keeps under the same numbers
};

struct SpawnedProcess {
    Handle Process = InvalidHandle;
    pid_t Pid = 0;
};

// Starts the program; false with the last error set when it cannot be started (a missing
// program included).
[[nodiscard]] bool SpawnProcess(const SpawnRequest& request, SpawnedProcess& spawned);

bool ResumeProcess(Handle process);
// Ends the process; its exit code then reads as exitCode.
bool TerminateProcess(Handle process, uint32_t exitCode);
// StillActive while it runs; a child ended by a signal other than our termination gives
// 128 + the signal number.
bool GetExitCodeProcess(Handle process, uint32_t& exitCode);

// CPU and wall-clock times of an ended process, in 100 ns units (wall-clock as FILETIME-style
// counts since 1601); false while it runs.
struct ProcessTimes {
    uint64_t Creation = 0;
    uint64_t Exit = 0;
    uint64_t Kernel = 0;
    uint64_t User = 0;
};
bool GetProcessTimes(Handle process, ProcessTimes& times);

// Closes a process handle; an ended child is reaped, a running one is reaped later when it ends.
bool CloseProcessHandle(Handle process);

} // namespace plat
