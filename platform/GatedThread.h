#pragma once
// A thread that is created stopped behind a start gate, so that "create suspended, set up, then
// start" holds. Priorities are best effort.

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace plat {

class GatedThread {
public:
    explicit GatedThread(std::function<void()> body);
    ~GatedThread();
    GatedThread(const GatedThread&) = delete;
    GatedThread& operator=(const GatedThread&) = delete;

    void Start();
    // Ends a thread that was never started without running its body.
    void Cancel();
    bool Started() const;
    void Join();
    bool Joinable() const { return thread_.joinable(); }
    pid_t Tid() const { return tid_; }

private:
    void Run();

    std::function<void()> body_;
    mutable std::mutex lock_;
    std::condition_variable gate_;
    bool open_ = false;
    bool cancelled_ = false;
    pid_t tid_ = 0;
    std::thread thread_;
};

pid_t CurrentThreadId();

// The priorities a thread runs at, lowest first. A refused raise is ignored.
enum class ThreadPriority { Idle, Lowest, BelowNormal, Normal, AboveNormal, Highest, TimeCritical };
void SetThreadPriority(pid_t tid, ThreadPriority priority);

// CPU times of a thread in 100 ns units. SelfThreadTimes reads the calling thread's own times,
// which also works just before it ends.
bool ThreadTimes(pid_t tid, uint64_t& kernel, uint64_t& user);
bool SelfThreadTimes(uint64_t& kernel, uint64_t& user);

} // namespace plat
