/*
 * A worker thread with one queue for three kinds of jobs: accepted connections, connect results
 * and ended lines. Add puts a job in and wakes the thread, which takes the whole queue at once and
 * works through it in order. Finish has to be called before the object goes, to end the thread and
 * do what is left.
 */
#include "engine/polls/IpLineKeeper.h"

#include <utility>

TIpLineKeeper::TIpLineKeeper(TIpIncomingConsumer takeIncoming, TIpConnectConsumer takeConnect)
    : T_Thread("IP Lines"), takeIncoming_(std::move(takeIncoming)), takeConnect_(std::move(takeConnect)),
      wake_(CreateEvtA()) {}

void TIpLineKeeper::Add(std::unique_ptr<TNewIpInLine> incoming) {
    Queue(std::move(incoming));
}

void TIpLineKeeper::Add(std::unique_ptr<TWSAConnectResult> connected) {
    Queue(std::move(connected));
}

void TIpLineKeeper::Add(std::unique_ptr<TMailerThread> ended) {
    Queue(std::move(ended));
}

void TIpLineKeeper::Queue(TJob job) {
    {
        std::lock_guard guard(lock_);
        jobs_.push_back(std::move(job));
    }
    SetEvt(wake_);
}

void TIpLineKeeper::Finish() {
    Terminated = true;
    SetEvt(wake_);
    WaitFor();
    std::deque<TJob> left;
    {
        std::lock_guard guard(lock_);
        // The thread has ended, so these jobs cannot overlap with a batch of its own.
        left.swap(jobs_);
    }
    Run(left);
}

void TIpLineKeeper::InvokeExec() {
    WaitEvtInf(wake_);
    std::deque<TJob> taken;
    {
        std::lock_guard guard(lock_);
        // Several jobs may share one wake, so all are taken. They run outside the lock, and Add
        // never waits for a line being built.
        taken.swap(jobs_);
    }
    Run(taken);
}

void TIpLineKeeper::Run(std::deque<TJob>& jobs) {
    for (TJob& job : jobs) {
        if (auto* incoming = std::get_if<std::unique_ptr<TNewIpInLine>>(&job)) {
            takeIncoming_(std::move(*incoming));
        } else if (auto* connected = std::get_if<std::unique_ptr<TWSAConnectResult>>(&job)) {
            takeConnect_(std::move(*connected));
        } else {
            FreeIpLineNow(std::move(std::get<std::unique_ptr<TMailerThread>>(job)));
        }
    }
}
