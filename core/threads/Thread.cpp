/*
 * Runs a repeated work step on its own thread and keeps a list of the objects that were started.
 * The constructor makes a parked thread, SetSuspended(false) lists and releases it, and Entry
 * loops over InvokeExec until Terminated, then calls InvokeDone and sets Finished. An owner sets
 * Terminated, calls WaitFor and only then destroys the object; the destructor treats an unfinished
 * thread as fatal.
 */
#include "core/threads/Thread.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "core/text/GlobalFail.h"
#include "core/threads/FatalRestart.h"
#include "core/threads/ThreadsLog.h"
#include "platform/ThreadName.h"

TThreadList ThreadColl;

void TThreadList::Lock() {
    lock_.lock();
}
void TThreadList::Unlock() {
    lock_.unlock();
}
int TThreadList::Count() {
    std::lock_guard guard(lock_);
    return static_cast<int>(items_.size());
}

T_Thread::T_Thread(std::string threadName) : threadName_(std::move(threadName)) {
    if (LogThreadTimes) ThreadStats = AttachThreadStats(threadName_);
    // Entry calls virtual methods, so the thread may not run before the derived constructor is
    // done; the gate holds it until Start.
    thread_ = std::make_unique<plat::GatedThread>([this] { Entry(); });
}

T_Thread::~T_Thread() {
    Unlist();
    if (!Finished) {
        std::string name = className_.empty() ? threadName_ : className_;
        FatalRestart(Format("GF Attemt to destroy thread %s which is not finished", name), name);
    }
    thread_.reset();
    if (ThreadStats) AddThreadStats(*ThreadStats, FinalKernelTime, FinalUserTime, InvokeCount);
}

void T_Thread::Unlist() {
    ThreadColl.Lock();
    std::erase(ThreadColl.Items(), this);
    ThreadColl.Unlock();
}

std::string T_Thread::ClassName() const {
    if (!className_.empty()) return className_;
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    // Classes in an unnamed namespace demangle with a prefix the log has no use for.
    if (auto pos = name.rfind("::"); pos != std::string::npos) name.erase(0, pos + 2);
    return name;
}

void T_Thread::SetPriority(plat::ThreadPriority priority) {
    plat::SetThreadPriority(thread_->Tid(), priority);
}

void T_Thread::SetSuspended(bool value) {
    if (Suspended == value) return;
    if (value) GlobalFail("T_Thread.Suspend is not supported (%s)", ClassName());
    // The object is whole by now: its class is known and the statistics may read it.
    className_ = ClassName();
    // Listed before Start, so the thread is already in ThreadColl during its first step.
    ThreadColl.Lock();
    ThreadColl.Items().push_back(this);
    ThreadColl.Unlock();
    Suspended = false;
    thread_->Start();
}

uint32_t T_Thread::WaitFor() {
    if (!thread_->Started()) {
        // Never started: nothing will run, and the parked thread is let go so it can be joined.
        thread_->Cancel();
        thread_->Join();
        // Entry will not set it for this thread, and the destructor demands it.
        Finished = true;
        return ReturnValue;
    }
    thread_->Join();
    return ReturnValue;
}

void T_Thread::Entry() {
    plat::NameThisThread(threadName_);
    try {
        // The test comes last, so one step runs even if Terminated was set before the start.
        do {
            ++InvokeCount;
            InvokeExec();
        } while (!Terminated);
        InvokeDone();
    } catch (const std::exception& e) {
        FatalRestart(InstanceName() + " \"" + e.what() + "\"", ClassName());
    } catch (...) {
        FatalRestart(InstanceName() + " \"UnkExpt\"", ClassName());
    }
    plat::SelfThreadTimes(FinalKernelTime, FinalUserTime);
    // Set last: a reader that sees Finished also finds the final CPU times in place.
    Finished = true;
}
