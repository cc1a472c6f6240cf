#pragma once
// The compile thread ("Nodelist Compiler") and the compile session, the model behind the
// progress window: while a session exists the compile flag is on and look-ups find nothing.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "config/nodelist/NdlCompilation.h"
#include "core/base/xBase.h"
#include "core/threads/xThreads.h"

class TCompileThread : public T_Thread {
public:
    TCompileThread(TCompileJob job, HWND window);
    ~TCompileThread() override;

    TNdlCompilation Compilation;
    // Set when the compilation has ended, whatever its result.
    std::atomic<bool> Done{false};
    std::atomic<bool> Succeeded{false};
    // The window took message 5178: the thread may end.
    void Acknowledge();

protected:
    void InvokeExec() override;

private:
    void Pause();

    HWND window_;
    TickTimer pause_;
    THandle wake_;
    std::atomic<bool> acknowledged_{false};
};

class TNodelistCompileSession {
public:
    // Turns the compile flag on, frees the reader and starts the thread. window (0 for none)
    // gets message 5178 when the compilation has ended.
    explicit TNodelistCompileSession(TCompileJob job, HWND window = 0);
    // Stops and frees the thread, frees the reader again and turns the compile flag off.
    ~TNodelistCompileSession();
    TNodelistCompileSession(const TNodelistCompileSession&) = delete;
    TNodelistCompileSession& operator=(const TNodelistCompileSession&) = delete;

    // The view's close request before the end: the thread is told to stop.
    void RequestStop();
    bool StopRequested() const { return stopRequested_; }
    bool Finished() const { return thread_->Done; }
    bool Succeeded() const { return thread_->Succeeded; }
    // The view got message 5178.
    void Acknowledge() { thread_->Acknowledge(); }

    TCompileProgress Progress() const { return thread_->Compilation.Progress(); }
    // The error text when there is one, else "Compiling Finished" at the end, "Compiling
    // Stopped" after a stop, and "Compiling the net %d:%d" while it runs.
    std::string StatusText() const;

private:
    std::unique_ptr<TCompileThread> thread_;
    bool stopRequested_ = false;
};
