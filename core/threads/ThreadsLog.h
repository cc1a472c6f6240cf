#pragma once
// Optional CPU-time statistics of the threads, rewritten into threads.txt every 5 seconds.

#include <atomic>
#include <cstdint>
#include <string>

struct TThreadNfo {
    std::string Name;
    uint64_t KernelTime = 0; // 100 ns units
    uint64_t UserTime = 0;
    uint64_t Invokes = 0;
};

extern bool LogThreadTimes;
extern std::atomic<uint64_t> MainThreadInvokes;
extern std::string ThreadsLogPath;

// The statistics record of the thread's display name, created on first use.
TThreadNfo* AttachThreadStats(const std::string& name);
void AddThreadStats(TThreadNfo& nfo, uint64_t kernel, uint64_t user, uint64_t invokes);
void UpdateThreadsLog();
void CloseThreadsLog();

// The text of threads.txt for the given records, in name order; exposed for tests.
std::string FormatThreadsLogLine(uint64_t kernel, uint64_t user, uint64_t invokes, const std::string& name);
