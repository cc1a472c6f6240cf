#pragma once
// "IP Lines": builds the lines of the daemon's accepted and connected sessions, in the order the
// main thread hands them over, and frees the lines of ended sessions. Building a line opens its
// log and lock files and starts its thread, freeing one closes them and joins it; on the main
// thread a busy daemon's sessions held up the window.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/polls/IpLineKeeper.h is private to the engine; include engine/Mailer.h"
#endif

#include <deque>
#include <memory>
#include <mutex>
#include <variant>

#include "core/base/Events.h"
#include "core/threads/Thread.h"
#include "engine/line/MlrThr.h"
#include "lines/IpMessages.h"

class TIpLineKeeper : public T_Thread {
public:
    TIpLineKeeper(TIpIncomingConsumer takeIncoming, TIpConnectConsumer takeConnect);

    void Add(std::unique_ptr<TNewIpInLine> incoming);
    void Add(std::unique_ptr<TWSAConnectResult> connected);
    // A line taken out of the line list whose thread ended or is ending.
    void Add(std::unique_ptr<TMailerThread> ended);
    // Ends the thread; what was still queued is done on the caller's thread, so that nothing
    // handed over before is lost.
    void Finish();

protected:
    void InvokeExec() override;

private:
    using TJob = std::variant<std::unique_ptr<TNewIpInLine>, std::unique_ptr<TWSAConnectResult>,
                              std::unique_ptr<TMailerThread>>;
    void Queue(TJob job);
    void Run(std::deque<TJob>& jobs);

    TIpIncomingConsumer takeIncoming_;
    TIpConnectConsumer takeConnect_;
    std::mutex lock_;
    std::deque<TJob> jobs_;
    THandle wake_;
};
