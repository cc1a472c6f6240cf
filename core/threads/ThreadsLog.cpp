/*
 * Gathers CPU times and invoke counts by thread name and writes them as a table over the previous
 * contents of one file. Totals handed over through AddThreadStats stay in stats; UpdateThreadsLog
 * copies them, adds what the threads in ThreadColl have used so far, and formats a line for each
 * record. The statsLock mutex guards the records, while ThreadColl has its own lock, taken first
 * where both are needed.
 */
#include "core/threads/ThreadsLog.h"

#include <map>
#include <mutex>

#include "core/io/FileStreams.h"
#include "core/text/GlobalFail.h"
#include "core/threads/Thread.h"
#include "platform/Errors.h"
#include "platform/File.h"
#include "platform/FileIo.h"
#include "platform/FileOpen.h"

bool LogThreadTimes = false;
std::atomic<uint64_t> MainThreadInvokes{0};
std::string ThreadsLogPath;

namespace {

std::mutex statsLock;
// Keyed by name, compared case-sensitively: the file lists them in that order.
std::map<std::string, TThreadNfo> stats;
plat::File threadsLog;

// A longer text comes back whole, so a big number widens its column instead of losing digits.
std::string RightAligned(const std::string& s, size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// Turns 100 ns units into milliseconds: 12,345,678 units give 1234. From 5000 * 2^32 units on,
// about 24.8 days, the result is 0, so it stays below 2^31.
uint64_t Millis(uint64_t units) {
    return (units >> 32) >= 5000 ? 0 : units / 10000;
}

} // namespace

// Threads of the same name share one record. The pointer stays valid because a std::map does not
// move its nodes and nothing here erases them.
TThreadNfo* AttachThreadStats(const std::string& name) {
    std::lock_guard lock(statsLock);
    TThreadNfo& nfo = stats[name];
    nfo.Name = name;
    return &nfo;
}

void AddThreadStats(TThreadNfo& nfo, uint64_t kernel, uint64_t user, uint64_t invokes) {
    std::lock_guard lock(statsLock);
    nfo.KernelTime += kernel;
    nfo.UserTime += user;
    nfo.Invokes += invokes;
}

// The invoke count is cut to 32 bits, so it starts again from 0 after 4294967295.
std::string FormatThreadsLogLine(uint64_t kernel, uint64_t user, uint64_t invokes, const std::string& name) {
    return RightAligned(std::to_string(Millis(kernel)), 13) + RightAligned(std::to_string(Millis(user)), 13) +
           RightAligned(std::to_string(static_cast<uint32_t>(invokes)), 11) + " " + name + "\r\n";
}

void UpdateThreadsLog() {
    if (!threadsLog) {
        // Not a log opened for appending: the file is rewritten from its start each time. Its
        // directory is made as for every log file, since on a first start Logs is not there yet.
        plat::FileOpenRequest request;
        request.Access = plat::FileAccess::ReadWrite;
        request.Creation = plat::FileCreation::OpenAlways;
        request.Permissions = 0644;
        threadsLog = OpenRequestMkDir(ThreadsLogPath, request);
        if (!threadsLog) GlobalFail("Failed to create %s", ThreadsLogPath);
    }
    // Running threads are added to this copy and not to stats, or each update would count them
    // again: 100 saved and 30 running show as 130, and 100 stays saved.
    std::map<std::string, TThreadNfo> copy;
    ThreadColl.Lock();
    {
        // Nested inside the ThreadColl lock; code taking the two in the opposite order could
        // deadlock with this.
        std::lock_guard lock(statsLock);
        copy = stats;
    }
    for (T_Thread* thread : ThreadColl.Items()) {
        auto it = copy.find(thread->ThreadName());
        if (it == copy.end()) {
            // No guard object holds ThreadColl, so each failing path unlocks it by hand first.
            ThreadColl.Unlock();
            GlobalFail("UpdateThreadsLog Item \"%s\" Not Found", thread->ThreadName());
        }
        uint64_t kernel = 0, user = 0;
        // A thread that ends between the test and the read has taken its final times by then.
        bool read = !thread->Finished && plat::ThreadTimes(thread->ThreadID(), kernel, user);
        if (!read && thread->Finished) {
            kernel = thread->FinalKernelTime;
            user = thread->FinalUserTime;
        } else if (!read) {
            ThreadColl.Unlock();
            GlobalFail("T_Thread.__FExecute GetThreadTimes(\"%s\",...) Error %d", thread->ClassName(),
                       plat::ErrorInvalidHandle);
        }
        it->second.KernelTime += kernel;
        it->second.UserTime += user;
        it->second.Invokes += thread->InvokeCount;
    }
    ThreadColl.Unlock();

    uint64_t kernel = 0, user = 0;
    if (!plat::SelfThreadTimes(kernel, user))
        GlobalFail("GetThreadTimes(\"CurrentThreadHandle\",...) Error %d", plat::ErrorInvalidHandle);
    std::string text = "    Kernel(ms)     User(ms)   Invoked\r\n";
    text += FormatThreadsLogLine(kernel, user, MainThreadInvokes, "Application");
    for (const auto& [name, nfo] : copy)
        text += FormatThreadsLogLine(nfo.KernelTime, nfo.UserTime, nfo.Invokes, name);
    // The cut to the new length comes after the write and removes the tail of a longer earlier
    // text.
    const plat::Handle h = threadsLog.get();
    if (plat::SeekHandle(h, 0, 0) < 0 || !plat::WriteHandle(h, text.data(), text.size()) ||
        !plat::TruncateHandle(h, static_cast<int64_t>(text.size())))
        GlobalFail("Failed to create %s", ThreadsLogPath);
}

void CloseThreadsLog() {
    (void)threadsLog.Close();
}
