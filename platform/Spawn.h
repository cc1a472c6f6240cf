#pragma once
// Child processes. A Process owns the child's pidfd, which a wait sees readable once the child
// has ended, together with what is known of the child: its exit code and times once reaped.
// Killing goes through pidfd_send_signal. A child gets no descriptor of ours above 2 (unless
// named in Inherit), an empty signal mask and default signal dispositions.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

// The exit code of a process that is still running.
constexpr uint32_t StillActive = 259;

struct SpawnRequest {
    std::vector<std::string> Argv;                 // Argv[0] is looked up in PATH when it holds no "/"
    const std::vector<std::string>* Env = nullptr; // "NAME=value" entries; nullptr: our own environment
    std::string Dir;                               // working directory; empty: ours
    bool Suspended = false;                        // stopped until ResumeProcess
    bool Detached = false;                         // a session of its own, away from our terminal
    int Niceness = 0;                              // added to ours; a refused raise (below 0) is ignored
    std::vector<int> Inherit;                      // descriptors the child keeps under the same numbers
};

// CPU and wall-clock times of an ended process, in 100 ns units (wall-clock as FILETIME-style
// counts since 1601).
struct ProcessTimes {
    uint64_t Creation = 0;
    uint64_t Exit = 0;
    uint64_t Kernel = 0;
    uint64_t User = 0;
};

class Process {
public:
    Process();
    // Closes it: an ended child is reaped, a running one is reaped later when it ends.
    ~Process();
    Process(Process&&) noexcept;
    Process& operator=(Process&&) noexcept;

    [[nodiscard]] bool valid() const;
    explicit operator bool() const { return valid(); }
    [[nodiscard]] int Descriptor() const;
    [[nodiscard]] pid_t Pid() const;

    // Closes it now (as the destructor does); false with the last error set when the close fails.
    bool Close();

    // What is known of the child; defined where the processes are run.
    struct State;

private:
    explicit Process(std::unique_ptr<State> state);

    friend bool SpawnProcess(const SpawnRequest&, Process&);
    friend bool ResumeProcess(Process&);
    friend bool TerminateProcess(Process&, uint32_t);
    friend bool GetExitCodeProcess(Process&, uint32_t&);
    friend bool GetProcessTimes(Process&, ProcessTimes&);

    std::unique_ptr<State> state_;
};

// Our environment as "NAME=value" entries, for a child that gets it with entries of its own.
[[nodiscard]] std::vector<std::string> OwnEnvironment();

// A regular file we may execute (the test a caller makes before it runs a program by its path).
[[nodiscard]] bool IsExecutableFile(const std::string& path);

// Starts the program into process; false with the last error set when it cannot be started (a
// missing program included).
[[nodiscard]] bool SpawnProcess(const SpawnRequest& request, Process& process);

bool ResumeProcess(Process& process);
// Ends the process; its exit code then reads as exitCode.
bool TerminateProcess(Process& process, uint32_t exitCode);
// StillActive while it runs; a child ended by a signal other than our termination gives
// 128 + the signal number.
bool GetExitCodeProcess(Process& process, uint32_t& exitCode);
// False while it runs.
bool GetProcessTimes(Process& process, ProcessTimes& times);

} // namespace plat
