#pragma once
// A program started by a test, ended by its pid when the test is done with it.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct ChildOptions {
    // Becomes the program's standard input and output when set.
    int StdioFd = -1;
    std::string WorkDir;
};

class ChildProcess {
public:
    // Starts argv[0] with the extra environment variables added to the test's own.
    ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                 const ChildOptions& options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // The exit code once the program ended within the bound; nothing otherwise.
    std::optional<int> WaitExit(std::chrono::milliseconds bound = std::chrono::seconds(20));
    bool Running();
    void Signal(int sig);
    // True once the program has installed a handler for sig (before that a signal would kill it).
    bool CatchesSignal(int sig);

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

std::string TestFileText(const std::string& path);

// The processes whose environment holds entry ("NAME=value"): the copies of a program that a
// test started with a marker of its own, also those that the program started itself.
std::vector<pid_t> ProcessesWithEnv(const std::string& entry);
