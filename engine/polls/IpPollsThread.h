#pragma once
// "Daemon Polls": every 30 to 90 seconds it recalculates the polls from the outbound and starts
// a TCP/IP call for each poll the daemon may take while an outgoing slot is free; a node with an
// external-poll definition is called by its program in a "Daemon ExtPolls" thread instead. A slot
// that a call gives back between rounds goes at once to a waiting poll not called yet.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/polls/IpPollsThread.h is private to the engine; include engine/Mailer.h"
#endif

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "core/base/Events.h"
#include "core/threads/Thread.h"
#include "core/threads/Ticks.h"
#include "engine/log/DaemonThreadLogger.h"
#include "engine/polls/PollColl.h"

class TAbstractEventProcessor;
class TIPPollsThread;

class TDaemonExtPollThread : public T_Thread {
public:
    TDaemonExtPollThread(TIPPollsThread& owner, TFidoPoll* poll);
    std::atomic<bool> Done{false};

protected:
    void InvokeExec() override;

private:
    TIPPollsThread& owner_;
    TFidoPoll* poll_;
};

class TIPPollsThread : public T_Thread {
public:
    // events: the daemon's event processor (nil: no event atoms).
    TIPPollsThread(TPollColl& polls, TAbstractLogger& logger, TAbstractEventProcessor* events);
    ~TIPPollsThread() override;

    // A whole round now.
    void Wake() {
        fullRound_ = true;
        SetEvt(wake_);
    }
    // A call gave its outgoing slot back: a round now that takes only polls not called yet, so
    // that a node whose call just failed is not called again at once; the others keep to the
    // regular rounds.
    void HandOver() { SetEvt(wake_); }
    // Sets Terminated and wakes the thread.
    void Stop();
    TPollColl& Polls() { return polls_; }
    TAbstractLogger& Logger() { return logger_; }
    // Started external-poll threads not yet freed.
    int ExtPollCount();

protected:
    void InvokeExec() override;
    void InvokeDone() override;

private:
    void Round(bool handOver);
    // Starts the call of a poll the daemon took; false when it cannot be called (the poll is then
    // counted and released).
    void StartIpPoll(TFidoPoll* poll);
    void ReapExtPolls(bool all);

    TPollColl& polls_;
    TAbstractLogger& logger_;
    TAbstractEventProcessor* events_;
    THandle wake_;
    bool started_ = false;
    std::atomic<bool> fullRound_{true};
    // The next regular round, on the tick counter.
    TickTimer nextRound_;
    std::mutex extLock_;
    std::vector<std::unique_ptr<TDaemonExtPollThread>> extPolls_;
};
