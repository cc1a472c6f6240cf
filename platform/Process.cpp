/*
 * Starts children with posix_spawnp and keeps an entry for each under its pidfd. Exit codes and
 * times come from Refresh, which reaps an ended child once and stores the result in its entry. A
 * child closed while running moves to orphans, which later spawns and closes sweep. The helpers
 * that touch the table or orphans take no lock themselves: the caller holds tableLock.
 */
#include "platform/Process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <unordered_map>

#include "platform/Errors.h"

extern char** environ;

namespace plat {
namespace {

struct ProcessEntry {
    // Kept beside the pidfd because wait4, which reports the CPU times, takes a pid.
    pid_t Pid = 0;
    bool Reaped = false;
    uint32_t ExitCode = StillActive;
    // Lets Refresh tell our own SIGKILL from one sent by somebody else.
    bool Terminated = false;
    uint32_t TerminateCode = 0;
    ProcessTimes Times;
};

// Debian 12's C library declares these without C linkage, so they are called directly.
int PidfdOpen(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}
int PidfdSignal(Handle process, int sig) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, process, sig, nullptr, 0));
}

// Guards table, the entries in it and orphans.
std::mutex tableLock;
std::unordered_map<Handle, ProcessEntry> table;
// Children whose handle was closed while they ran: reaped once they end, so none stays a zombie.
std::vector<pid_t> orphans;

uint64_t FileTimeNow() {
    using namespace std::chrono;
    auto ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    // The system clock counts from 1970; the constant is the number of 100 ns units from 1601 to
    // then.
    return static_cast<uint64_t>(ns / 100) + 116444736000000000ull;
}

uint64_t TimevalTo100ns(const timeval& tv) {
    // 1 s and 500000 us give 10000000 + 5000000 = 15000000 units.
    return static_cast<uint64_t>(tv.tv_sec) * 10000000ull + static_cast<uint64_t>(tv.tv_usec) * 10ull;
}

void SweepOrphans() {
    std::erase_if(orphans, [](pid_t pid) {
        int status;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        // A result of 0 means still running, so the pid stays. ECHILD means there is nothing left
        // to wait for, so it is dropped too.
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

// Reaps the child when it has ended; the entry then holds its exit code and times.
void Refresh(Handle process, ProcessEntry& e) {
    if (e.Reaped) return;
    siginfo_t info{};
    // WNOWAIT only looks and leaves the child to be reaped by wait4 below. With WNOHANG a running
    // child gives success and si_pid 0, which is why info starts zeroed.
    if (::waitid(P_PIDFD, static_cast<id_t>(process), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return;
    if (info.si_pid == 0) return;
    int status = 0;
    rusage usage{};
    if (::wait4(e.Pid, &status, WNOHANG, &usage) != e.Pid) return;
    // From here the pid may be reused by the system, so this flag keeps it from being waited for
    // again.
    e.Reaped = true;
    // This is the moment the end was noticed, by whichever call refreshed the entry first.
    e.Times.Exit = FileTimeNow();
    e.Times.User = TimevalTo100ns(usage.ru_utime);
    e.Times.Kernel = TimevalTo100ns(usage.ru_stime);
    // An exit with 3 reads as 3, and a SIGSEGV (11) as 128 + 11 = 139. SIGKILL after
    // TerminateProcess with 5 reads as 5, without it as 137. A child that exits by itself before
    // the kill arrives keeps its own code.
    if (WIFEXITED(status))
        e.ExitCode = static_cast<uint32_t>(WEXITSTATUS(status));
    else if (WIFSIGNALED(status) && e.Terminated && WTERMSIG(status) == SIGKILL)
        e.ExitCode = e.TerminateCode;
    else if (WIFSIGNALED(status))
        e.ExitCode = 128u + static_cast<uint32_t>(WTERMSIG(status));
}

// The pointer stays valid when the map grows, but not once the entry is erased, so it is used only
// under the lock.
ProcessEntry* Find(Handle process) {
    auto it = table.find(process);
    if (it == table.end()) {
        SetLastError(ErrorInvalidHandle);
        return nullptr;
    }
    return &it->second;
}

bool Signal(Handle process, int sig) {
    if (PidfdSignal(process, sig) == 0) return true;
    return FailWithErrno();
}

// Pairs the init and destroy calls of the two spawn structures, so each early return in
// SpawnProcess releases them. They own memory, hence no copying.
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
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // The posix_spawn family returns the error number instead of setting errno; Prepare passes the
    // first one on, 0 meaning success.
    int Prepare(const SpawnRequest& r) {
        // Blocked and ignored signals survive an exec, so both are reset explicitly.
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (r.Detached) flags |= POSIX_SPAWN_SETSID;
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        if (int e = ::posix_spawnattr_setflags(&attr_, flags)) return e;
        if (int e = ::posix_spawnattr_setsigmask(&attr_, &none)) return e;
        if (int e = ::posix_spawnattr_setsigdefault(&attr_, &all)) return e;
        if (int e = CloseOurDescriptors(r.Inherit)) return e;
        // File actions run in the order added, before the program is executed: a relative Argv[0]
        // holding a "/" is therefore looked up from Dir.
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
    int CloseOurDescriptors(const std::vector<Handle>& inherit) {
        // With {5, 8} inherited, 5 and 8 are kept, 3, 4, 6 and 7 are closed one by one, and
        // everything from 9 up goes at once. With nothing inherited the last step starts at 3.
        Handle highest = 2;
        for (Handle h : inherit) {
            if (h <= 2) continue;
            if (int e = ::posix_spawn_file_actions_adddup2(&actions_, h, h)) return e;
            highest = std::max(highest, h);
        }
        for (Handle h = 3; h < highest; ++h)
            if (std::find(inherit.begin(), inherit.end(), h) == inherit.end())
                if (int e = ::posix_spawn_file_actions_addclose(&actions_, h)) return e;
        return ::posix_spawn_file_actions_addclosefrom_np(&actions_, highest + 1);
    }

    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attr_;
};

// The list points into the given strings, which must outlive it unchanged. The closing null marks
// its end for exec.
std::vector<char*> CStrings(const std::vector<std::string>& strings) {
    std::vector<char*> list;
    list.reserve(strings.size() + 1);
    for (const std::string& s : strings) list.push_back(const_cast<char*>(s.c_str()));
    list.push_back(nullptr);
    return list;
}

} // namespace

bool SpawnProcess(const SpawnRequest& request, SpawnedProcess& spawned) {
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
    // Read before the start, so the creation time is not later than the child's first instruction.
    uint64_t created = FileTimeNow();
    pid_t pid = 0;
    if (int e = ::posix_spawnp(&pid, argv[0], setup.Actions(), setup.Attr(), argv.data(), env)) {
        SetLastError(WinErrorFromErrno(e));
        return false;
    }
    // Our own unreaped child: its pid cannot be reused before we wait for it.
    int fd = PidfdOpen(pid);
    if (fd < 0) {
        // Saved first, since kill and waitpid may change errno. Without a pidfd the caller could
        // not control the child, so it is ended and reaped here.
        int err = errno;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        SetLastError(WinErrorFromErrno(err));
        return false;
    }
    // Linux cannot create a process stopped before its first instruction: the child is stopped
    // right after the start instead, so it may have run briefly when ResumeProcess is called.
    if (request.Suspended) PidfdSignal(fd, SIGSTOP);
    if (request.LowPriority) ::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), 10);
    std::lock_guard lock(tableLock);
    SweepOrphans();
    // CloseProcessHandle erases the entry before closing, so one still under this fresh number
    // belongs to a pidfd closed some other way. Its child must still be reaped.
    if (auto old = table.find(fd); old != table.end() && !old->second.Reaped)
        orphans.push_back(old->second.Pid);
    ProcessEntry entry;
    entry.Pid = pid;
    entry.Times.Creation = created;
    table[fd] = entry;
    spawned.Process = fd;
    spawned.Pid = pid;
    return true;
}

bool ResumeProcess(Handle process) {
    return Signal(process, SIGCONT);
}

bool TerminateProcess(Handle process, uint32_t exitCode) {
    {
        std::lock_guard lock(tableLock);
        ProcessEntry* e = Find(process);
        if (!e) return false;
        // Refreshed first, so a child that has already ended keeps its real exit code and the call
        // fails.
        Refresh(process, *e);
        if (e->Reaped) {
            SetLastError(ErrorAccessDenied);
            return false;
        }
        // Recorded before the signal goes out, so a thread that reaps the child right after the
        // kill already finds the code.
        e->Terminated = true;
        e->TerminateCode = exitCode;
    }
    return Signal(process, SIGKILL);
}

// Does not wait. A program's own exit status is at most 255, so it cannot be mistaken for
// StillActive.
bool GetExitCodeProcess(Handle process, uint32_t& exitCode) {
    std::lock_guard lock(tableLock);
    ProcessEntry* e = Find(process);
    if (!e) return false;
    Refresh(process, *e);
    exitCode = e->ExitCode;
    return true;
}

bool GetProcessTimes(Handle process, ProcessTimes& times) {
    std::lock_guard lock(tableLock);
    ProcessEntry* e = Find(process);
    if (!e) return false;
    Refresh(process, *e);
    // The CPU times are known only once the child is reaped; until then times is left untouched.
    if (!e->Reaped) {
        SetLastError(ErrorBusy);
        return false;
    }
    times = e->Times;
    return true;
}

bool CloseProcessHandle(Handle process) {
    {
        std::lock_guard lock(tableLock);
        if (ProcessEntry* e = Find(process)) {
            Refresh(process, *e);
            if (!e->Reaped) orphans.push_back(e->Pid);
            // Erased before the descriptor is closed: once closed, its number can be given to a
            // child started by another thread, whose entry this would then remove.
            table.erase(process);
        }
        SweepOrphans();
    }
    // Done even when the table had no entry for the handle; the result of close then decides the
    // answer.
    if (::close(process) == 0) return true;
    return FailWithErrno();
}

} // namespace plat
