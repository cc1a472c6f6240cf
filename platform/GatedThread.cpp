/*
 * Runs a body on its own thread, but only after Start opens a gate. The constructor returns once
 * the new thread has stored its kernel id, so the functions that take a tid can be used before the
 * body begins. The id, the open flag and the cancel flag share one mutex and one condition
 * variable. Whichever of Start and Cancel comes first decides whether the body runs.
 */
#include "platform/GatedThread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace plat {

GatedThread::GatedThread(std::function<void()> body) : body_(std::move(body)) {
    std::unique_lock lock(lock_);
    thread_ = std::thread([this] { Run(); });
    // Waiting gives up the lock, which Run needs to store its id; no thread has id 0, so 0 means
    // not stored yet.
    gate_.wait(lock, [this] { return tid_ != 0; });
}

GatedThread::~GatedThread() {
    if (thread_.joinable()) {
        // A started body is not cut short: Cancel then changes nothing and the join waits for it
        // to end.
        Cancel();
        thread_.join();
    }
}

void GatedThread::Cancel() {
    {
        std::lock_guard lock(lock_);
        if (!open_) cancelled_ = true;
    }
    gate_.notify_all();
}

void GatedThread::Run() {
    {
        std::unique_lock lock(lock_);
        tid_ = CurrentThreadId();
        gate_.notify_all();
        gate_.wait(lock, [this] { return open_ || cancelled_; });
        if (cancelled_) return;
    }
    body_();
}

void GatedThread::Start() {
    {
        std::lock_guard lock(lock_);
        open_ = true;
    }
    gate_.notify_all();
}

bool GatedThread::Started() const {
    std::lock_guard lock(lock_);
    return open_;
}

void GatedThread::Join() {
    if (thread_.joinable()) thread_.join();
}

pid_t CurrentThreadId() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

void SetThreadPriority(pid_t tid, ThreadPriority priority) {
    // Indexed by ThreadPriority, so the order must match the enum; Normal, the fourth, gives 0.
    static constexpr int nice[] = {19, 10, 5, 0, -5, -10, -15};
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice[static_cast<int>(priority)]);
}

bool ThreadTimes(pid_t tid, uint64_t& kernel, uint64_t& user) {
    std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
    FILE* f = std::fopen(path.c_str(), "re");
    if (!f) return false;
    char buf[1024];
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // Fields after the command name, which is in parentheses and may hold blanks.
    const char* p = std::strrchr(buf, ')');
    if (!p) return false;
    unsigned long long utime = 0, stime = 0;
    // p + 2 steps over the parenthesis and the blank; eleven fields are skipped to reach utime and
    // stime, both in clock ticks.
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
        return false;
    const long hz = ::sysconf(_SC_CLK_TCK);
    // With 100 ticks a second, 250 ticks become 25000000 units, which is 2.5 s.
    user = utime * 10000000ULL / static_cast<unsigned long long>(hz);
    kernel = stime * 10000000ULL / static_cast<unsigned long long>(hz);
    return true;
}

bool SelfThreadTimes(uint64_t& kernel, uint64_t& user) {
    rusage usage{};
    if (::getrusage(RUSAGE_THREAD, &usage) != 0) return false;
    auto units = [](const timeval& tv) {
        return uint64_t(tv.tv_sec) * 10000000ULL + uint64_t(tv.tv_usec) * 10;
    };
    kernel = units(usage.ru_stime);
    user = units(usage.ru_utime);
    return true;
}

} // namespace plat
