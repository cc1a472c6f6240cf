/*
 * Starts children with posix_spawnp and follows each through a pidfd, keeping its exit code and
 * times in a State owned by one Process. Reading the exit code or times, terminating and closing
 * first go through Refresh, which reaps an ended child under the State's lock and so fixes its
 * results once. Closing a child that still runs puts its pid on a shared list with a lock of its
 * own, and later closes sweep that list without waiting. Failures come back as false with the last
 * error set.
 */
#include "platform/Spawn.h"

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>

#include "platform/Errors.h"
#include "platform/UniqueFd.h"

extern char** environ;

namespace plat {

// Lives on the heap, so its mutex stays in place when the Process is moved. Pidfd and Pid are
// filled in by SpawnProcess before anyone shares the State; Lock guards the fields from Reaped on.
struct Process::State {
    UniqueFd Pidfd;
    pid_t Pid = 0;
    // A watchdog may end a child while its owner asks for the exit code.
    std::mutex Lock;
    bool Reaped = false;
    uint32_t ExitCode = StillActive;
    // Tells Refresh that a SIGKILL was ours, so that the requested code is reported instead of
    // 137.
    bool Terminated = false;
    uint32_t TerminateCode = 0;
    ProcessTimes Times;
};

namespace {

using State = Process::State;

// Debian 12's C library declares these without C linkage, so they are called directly.
int PidfdOpen(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}
int PidfdSignal(int pidfd, int sig) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

// Children whose process was closed while they ran: reaped once they end, so none stays a zombie.
std::mutex orphansLock;
std::vector<pid_t> orphans;

// Shifts the Unix epoch to 1601 in 100 ns units: one second after the start of 1970 gives
// 116444736010000000.
uint64_t FileTimeNow() {
    using namespace std::chrono;
    auto ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    return static_cast<uint64_t>(ns / 100) + 116444736000000000ull;
}

// For example, 1 s and 500000 us give 15000000.
uint64_t TimevalTo100ns(const timeval& tv) {
    return static_cast<uint64_t>(tv.tv_sec) * 10000000ull + static_cast<uint64_t>(tv.tv_usec) * 10ull;
}

// Under orphansLock.
void SweepOrphans() {
    std::erase_if(orphans, [](pid_t pid) {
        int status;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        // An entry goes when its child has just been reaped or is no longer ours to wait for
        // (ECHILD). A result of 0 means it still runs, and it stays for the next sweep.
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

// Reaps the child when it has ended; the entry then holds its exit code and times.
// Under the state's lock.
void Refresh(State& e) {
    // Once reaped, the pid may belong to another process, so it must not be waited for again.
    if (e.Reaped) return;
    siginfo_t info{};
    // WNOWAIT only looks and leaves the child waitable, because the wait4 below is what collects
    // the CPU times. When the child still runs the call succeeds too, with si_pid left at 0.
    if (::waitid(P_PIDFD, static_cast<id_t>(e.Pidfd.get()), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return;
    if (info.si_pid == 0) return;
    int status = 0;
    rusage usage{};
    if (::wait4(e.Pid, &status, WNOHANG, &usage) != e.Pid) return;
    e.Reaped = true;
    // The clock at the reaping, which is later than the actual end if nobody asked in between.
    e.Times.Exit = FileTimeNow();
    e.Times.User = TimevalTo100ns(usage.ru_utime);
    e.Times.Kernel = TimevalTo100ns(usage.ru_stime);
    // A child that exits with 3 gives 3, one ended by SIGSEGV (11) gives 139, and one killed by
    // TerminateProcess gives the code passed there. If it exits by itself before that kill lands,
    // its own code stands.
    if (WIFEXITED(status))
        e.ExitCode = static_cast<uint32_t>(WEXITSTATUS(status));
    else if (WIFSIGNALED(status) && e.Terminated && WTERMSIG(status) == SIGKILL)
        e.ExitCode = e.TerminateCode;
    else if (WIFSIGNALED(status))
        e.ExitCode = 128u + static_cast<uint32_t>(WTERMSIG(status));
}

// The state of a valid process; nullptr with the last error set for an empty one.
State* Live(const std::unique_ptr<State>& state) {
    if (!state) SetLastError(ErrorInvalidHandle);
    return state.get();
}

// Signalling through the pidfd cannot hit a stranger that has been given the same pid; for a
// reaped child it fails instead.
bool Signal(State& state, int sig) {
    if (PidfdSignal(state.Pidfd.get(), sig) == 0) return true;
    return FailWithErrno();
}

class SpawnSetup {
public:
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawnattr_init(&attr_);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attr_);
    }
    // The spawn objects may own memory that the destructor frees, so a copy would free it twice.
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // Returns 0 or an error number: the posix_spawn functions return the error and do not report
    // it through errno.
    int Prepare(const SpawnRequest& r) {
        // Without these flags the mask and the default set below would be ignored. An ignored
        // signal, such as SIGPIPE, stays ignored across exec unless it is reset here.
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (r.Detached) flags |= POSIX_SPAWN_SETSID;
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        if (int e = ::posix_spawnattr_setflags(&attr_, flags)) return e;
        if (int e = ::posix_spawnattr_setsigmask(&attr_, &none)) return e;
        if (int e = ::posix_spawnattr_setsigdefault(&attr_, &all)) return e;
        if (int e = CloseOurDescriptors(r.Inherit)) return e;
        // Runs in the child before the exec, so a relative Argv[0] that contains a "/" is resolved
        // from Dir.
        if (!r.Dir.empty())
            if (int e = ::posix_spawn_file_actions_addchdir_np(&actions_, r.Dir.c_str())) return e;
        return 0;
    }

    const posix_spawn_file_actions_t* Actions() const { return &actions_; }
    const posix_spawnattr_t* Attr() const { return &attr_; }

private:
    // Our descriptors are close-on-exec already; closing every one above 2 also covers any that a
    // library opened without the flag. Inherited ones lose close-on-exec through dup2 onto
    // themselves.
    int CloseOurDescriptors(const std::vector<int>& inherit) {
        // With inherit {5}, 5 is duplicated onto itself, 3 and 4 are closed one by one, and the
        // rest goes from 6 up. Numbers up to 2 need no action, as nothing here closes them.
        int highest = 2;
        for (int h : inherit) {
            if (h <= 2) continue;
            if (int e = ::posix_spawn_file_actions_adddup2(&actions_, h, h)) return e;
            highest = std::max(highest, h);
        }
        for (int h = 3; h < highest; ++h)
            if (std::find(inherit.begin(), inherit.end(), h) == inherit.end())
                if (int e = ::posix_spawn_file_actions_addclose(&actions_, h)) return e;
        return ::posix_spawn_file_actions_addclosefrom_np(&actions_, highest + 1);
    }

    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attr_;
};

// The pointers lead into the given strings, which must stay alive and unchanged until the spawn
// returns. The closing nullptr marks the end of the list.
std::vector<char*> CStrings(const std::vector<std::string>& strings) {
    std::vector<char*> list;
    list.reserve(strings.size() + 1);
    for (const std::string& s : strings) list.push_back(const_cast<char*>(s.c_str()));
    list.push_back(nullptr);
    return list;
}

} // namespace

Process::Process() = default;
Process::Process(std::unique_ptr<State> state) : state_(std::move(state)) {}
Process::Process(Process&&) noexcept = default;
// Closes the old child first: just replacing the State would drop a running child without putting
// it on the orphan list.
Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        Close();
        state_ = std::move(other.state_);
    }
    return *this;
}
Process::~Process() {
    Close();
}

bool Process::valid() const {
    return state_ != nullptr;
}
int Process::Descriptor() const {
    return state_ ? state_->Pidfd.get() : -1;
}
pid_t Process::Pid() const {
    return state_ ? state_->Pid : 0;
}

bool Process::Close() {
    if (!state_) return true;
    std::unique_ptr<State> state = std::move(state_);
    {
        // Released before orphansLock is taken, so the two locks are never held together here.
        std::lock_guard lock(state->Lock);
        Refresh(*state);
    }
    std::lock_guard lock(orphansLock);
    if (!state->Reaped) orphans.push_back(state->Pid);
    SweepOrphans();
    // release() gives up ownership first, so the destructor of the State does not close the same
    // number again.
    if (::close(state->Pidfd.release()) == 0) return true;
    return FailWithErrno();
}

std::vector<std::string> OwnEnvironment() {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) entries.emplace_back(*entry);
    return entries;
}

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Whatever process held is closed first, so it is empty after any failure.
bool SpawnProcess(const SpawnRequest& request, Process& process) {
    process.Close();
    if (request.Argv.empty() || request.Argv[0].empty()) {
        SetLastError(ErrorFileNotFound);
        return false;
    }
    SpawnSetup setup;
    if (int e = setup.Prepare(request)) {
        SetLastError(WinErrorFromErrno(e));
        return false;
    }
    std::vector<char*> argv = CStrings(request.Argv);
    std::vector<char*> envp;
    if (request.Env) envp = CStrings(*request.Env);
    char** env = request.Env ? envp.data() : environ;
    // Taken before the spawn, so the recorded creation is slightly early and not late.
    uint64_t created = FileTimeNow();
    pid_t pid = 0;
    if (int e = ::posix_spawnp(&pid, argv[0], setup.Actions(), setup.Attr(), argv.data(), env)) {
        SetLastError(WinErrorFromErrno(e));
        return false;
    }
    // Our own unreaped child: its pid cannot be reused before we wait for it.
    UniqueFd fd(PidfdOpen(pid));
    if (!fd) {
        // Saved before kill and waitpid can change errno. Without a pidfd the child could not be
        // followed, so it is ended and reaped at once.
        int err = errno;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        SetLastError(WinErrorFromErrno(err));
        return false;
    }
    // Linux cannot create a process stopped before its first instruction: the child is stopped
    // right after the start instead, so it may have run briefly when ResumeProcess is called.
    if (request.Suspended) PidfdSignal(fd.get(), SIGSTOP);
    if (request.Niceness != 0) {
        // -1 is also a valid niceness, so only errno shows a failure. The sum is clamped: 5 of
        // ours plus 19 becomes 19.
        errno = 0;
        int ours = ::getpriority(PRIO_PROCESS, 0);
        if (errno == 0)
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), std::clamp(ours + request.Niceness, -20, 19));
    }
    auto state = std::make_unique<State>();
    state->Pidfd = std::move(fd);
    state->Pid = pid;
    state->Times.Creation = created;
    process = Process(std::move(state));
    return true;
}

bool ResumeProcess(Process& process) {
    State* e = Live(process.state_);
    return e && Signal(*e, SIGCONT);
}

bool TerminateProcess(Process& process, uint32_t exitCode) {
    State* e = Live(process.state_);
    if (!e) return false;
    {
        std::lock_guard lock(e->Lock);
        Refresh(*e);
        // An ended child keeps its real exit code, and the request is refused.
        if (e->Reaped) {
            SetLastError(ErrorAccessDenied);
            return false;
        }
        // Recorded before the signal goes out: otherwise another thread could reap the killed
        // child first and store 137.
        e->Terminated = true;
        e->TerminateCode = exitCode;
    }
    return Signal(*e, SIGKILL);
}

bool GetExitCodeProcess(Process& process, uint32_t& exitCode) {
    State* e = Live(process.state_);
    if (!e) return false;
    std::lock_guard lock(e->Lock);
    Refresh(*e);
    // An exit status is at most 255, so a child cannot produce StillActive (259) by exiting on its
    // own.
    exitCode = e->ExitCode;
    return true;
}

bool GetProcessTimes(Process& process, ProcessTimes& times) {
    State* e = Live(process.state_);
    if (!e) return false;
    std::lock_guard lock(e->Lock);
    Refresh(*e);
    if (!e->Reaped) {
        SetLastError(ErrorBusy);
        return false;
    }
    times = e->Times;
    return true;
}

} // namespace plat
