/*
 * Runs the program's worker threads and keeps an error text for each. SetSuspended(false) puts a
 * thread into ThreadColl and starts it; Entry then repeats InvokeExec until Terminated is set,
 * calls InvokeDone and sets Finished, which the destructor insists on. The error functions use one
 * string for the main thread and the current T_Thread's ErrorText for a worker, found through a
 * thread-local pointer that Entry sets.
 */
#include "core/base/Thread.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "core/base/FatalRestart.h"
#include "core/base/GlobalFail.h"
#include "core/base/ThreadsLog.h"
#include "platform/Errors.h"

TThreadList ThreadColl;

namespace {

// Static initialisation runs on the main thread.
const pid_t mainThreadId = plat::CurrentThreadId();
std::string mainErrorText;
thread_local T_Thread* currentThread = nullptr;

} // namespace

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
    thread_ = std::make_unique<plat::GatedThread>([this] { Entry(); });
}

T_Thread::~T_Thread() {
    Unlist();
    if (!Finished) {
        // The dynamic type is already T_Thread in this destructor, so the name comes from
        // className_, saved at the start, or from threadName_ for a thread that never started.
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

void T_Thread::SetPriority(int index) {
    plat::SetThreadPriorityIndex(thread_->Tid(), index);
}

void T_Thread::SetSuspended(bool value) {
    // A second start ends here, so a thread is neither listed nor started twice.
    if (Suspended == value) return;
    if (value) GlobalFail("T_Thread.Suspend is not supported (%s)", ClassName());
    // The object is whole by now: its class is known and the statistics may read it.
    className_ = ClassName();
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
        // Entry will not run to set this, and the destructor treats an unfinished thread as fatal.
        Finished = true;
        return ReturnValue;
    }
    thread_->Join();
    return ReturnValue;
}

void T_Thread::Entry() {
    currentThread = this;
    try {
        // The body runs at least once, even when Terminated is set before the thread starts.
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
    // Taken on the thread itself, and before Finished, since the destructor adds these times to
    // the statistics.
    plat::SelfThreadTimes(FinalKernelTime, FinalUserTime);
    Finished = true;
}

bool IsMainThread() {
    return plat::CurrentThreadId() == mainThreadId;
}

void SetErrorMsg(const std::string& text) {
    if (IsMainThread())
        mainErrorText = text;
    else if (currentThread)
        currentThread->ErrorText = text;
}

void ClearErrorMsg() {
    SetErrorMsg(std::string());
}

std::string GetErrorMsg() {
    // The main thread's text stays after reading; a worker's is handed over and cleared, so a
    // second read there gives an empty string.
    if (IsMainThread()) return mainErrorText;
    if (!currentThread) return std::string();
    std::string text = std::move(currentThread->ErrorText);
    currentThread->ErrorText.clear();
    return text;
}

std::string FormatSysError(const std::string& name, uint32_t code) {
    std::string text = plat::SystemErrorText(code);
    // Code 5 with no name gives "SYS00005 (...)"; a name is cut to 260 characters.
    std::string result = name.empty() ? Format("SYS%.5d (%s)", code, text)
                                      : Format("SYS%.5d '%s' (%s)", code, name.substr(0, 260), text);
    // Each pass turns one line break into a single space, so the message ends up on one line.
    for (size_t pos; (pos = result.find("\r\n")) != std::string::npos;) result.replace(pos, 2, 1, ' ');
    return result;
}

void SetSysErrorMsg(const std::string& name) {
    SetErrorMsg(FormatSysError(name, plat::LastError()));
}
