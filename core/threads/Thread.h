#pragma once
// The base of every worker thread: created suspended and registered in the thread list, it
// repeats one work step until it is told to terminate. An exception that escapes a step ends in
// the fatal-error restart.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/ErrorMsg.h"
#include "core/base/TObject.h"
#include "platform/GatedThread.h"

struct TThreadNfo;

class T_Thread : public TObject {
public:
    // The display name of the thread class ("Main Timer") is given here rather than asked of a
    // virtual: the base is built, and listed for the statistics, before the derived class exists.
    explicit T_Thread(std::string threadName);
    // Destroying a thread that has not finished is an internal error; a destructor cannot raise
    // it, so it takes the road an unhandled one would: the fatal-error restart.
    ~T_Thread() override;

    const std::string& ThreadName() const { return threadName_; }
    // Names this object in fatal-error lines.
    virtual std::string InstanceName() const { return "???"; }
    // The class name written as the tag of a fatal-error line; taken when the thread starts,
    // since a base constructor or destructor only sees itself.
    std::string ClassName() const;

    void SetPriority(plat::ThreadPriority priority);
    // false lists the thread in ThreadColl and starts it; suspending a running thread is not
    // offered here.
    void SetSuspended(bool value);
    // Waits without a time limit for the thread to end; returns its exit code. A thread that was
    // never started is released from its start gate without running a step.
    uint32_t WaitFor();

    pid_t ThreadID() const { return thread_->Tid(); }

    std::atomic<uint64_t> InvokeCount{0};
    TThreadNfo* ThreadStats = nullptr;
    std::atomic<bool> Suspended{true};
    std::atomic<bool> Finished{false};
    uint32_t ReturnValue = 0;
    std::atomic<bool> Terminated{false};

    // CPU times taken when the loop ended (100 ns units): a finished thread has no /proc entry.
    uint64_t FinalKernelTime = 0;
    uint64_t FinalUserTime = 0;

protected:
    // One work step; every subclass supplies it.
    virtual void InvokeExec() = 0;
    // Called once after the loop.
    virtual void InvokeDone() {}

private:
    void Entry();
    void Unlist();

    const std::string threadName_;
    std::string className_;
    std::unique_ptr<plat::GatedThread> thread_;
};

// Every started thread until it is freed, changed and read under its lock.
class TThreadList {
public:
    void Lock();
    void Unlock();
    std::vector<T_Thread*>& Items() { return items_; }
    int Count();

private:
    std::recursive_mutex lock_;
    std::vector<T_Thread*> items_;
};

extern TThreadList ThreadColl;
