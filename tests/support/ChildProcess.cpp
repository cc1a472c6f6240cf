/*
 * Starts a program with posix_spawn, follows it by its pid and makes sure it does not outlive its
 * object. WaitExit is the one place that reaps the child and keeps its status; Running, Signal and
 * the destructor go through it. The free functions read whole files and search /proc, so they need
 * Linux.
 */
#include "tests/support/ChildProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& env, const ChildOptions& options) {
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        auto eq = entry.find('=');
        if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    // Applied last, so the caller's values replace inherited ones of the same name.
    for (const auto& [k, v] : env) merged[k] = v;
    std::vector<std::string> envText;
    for (const auto& [k, v] : merged) envText.push_back(k + "=" + v);
    // These arrays only point into argv and envText, so both must stay unchanged until the spawn;
    // envText is complete before its first pointer is taken.
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (options.StdioFd >= 0) {
        ::posix_spawn_file_actions_adddup2(&actions, options.StdioFd, 0);
        ::posix_spawn_file_actions_adddup2(&actions, options.StdioFd, 1);
    }
    if (!options.WorkDir.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, options.WorkDir.c_str());
    int rc = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself and does not use errno.
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
}

ChildProcess::~ChildProcess() {
    if (Running()) {
        ::kill(pid_, SIGKILL);
        // Reaps the killed child, which would otherwise remain as a zombie.
        WaitExit(std::chrono::seconds(5));
    }
}

// The status is kept because waitpid delivers it only once. A bound of zero still polls once.
std::optional<int> ChildProcess::WaitExit(std::chrono::milliseconds bound) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (!status_) {
        int status = 0;
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            // A death by signal is reported as in a shell: SIGKILL, number 9, gives 137.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (r < 0 || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
}

bool ChildProcess::Running() {
    // The pid test matters because kill with -1 would reach every process it may signal.
    return !WaitExit(std::chrono::milliseconds(0)).has_value() && pid_ > 0;
}

void ChildProcess::Signal(int sig) {
    // A reaped pid may already belong to another process.
    if (Running()) ::kill(pid_, sig);
}

bool ChildProcess::CatchesSignal(int sig) {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
    return false;
}

std::string TestFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<pid_t> ProcessesWithEnv(const std::string& entry) {
    std::vector<pid_t> pids;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(e.path() / "environ", std::ios::binary);
        std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Entries end in a zero byte; including it keeps "A=1" from matching "A=12".
        if (env.find(entry + '\0') != std::string::npos) pids.push_back(std::stoi(name));
    }
    return pids;
}
