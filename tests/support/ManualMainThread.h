/*
 * Replaces the main thread's queue and clock with ones a test drives by hand. A worker in
 * Synchronize queues its call and blocks until RunCalls has run it or its stop event is set.
 * StartOneShot only registers a timer, and FireTimers later runs the handlers whatever their
 * intervals are. The mutex covers the queue of calls alone, so timers and counters are for the
 * test's own thread.
 */
#pragma once
// The main thread of a test: calls of workers and one-shot timers wait until the test runs them,
// so a test decides when a delay has passed instead of sleeping through it.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/base/MainThreadCalls.h"

class TManualMainThread : public TMainThreadCalls {
public:
    // Wakes workers still waiting in Synchronize; their calls are dropped without being run.
    ~TManualMainThread() override {
        std::lock_guard lock(mutex_);
        for (auto& call : calls_) SetEvt(call->Done);
    }

    void Synchronize(std::function<void()> call, const THandle& stopEvent) override {
        // Shared between queue and worker, because the worker may return at its stop event while
        // the entry is still queued.
        auto pending = std::make_shared<Pending>(std::move(call));
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(pending);
        }
        const TWaitHandle waits[] = {pending->Done, stopEvent};
        WaitEvtArr(waits, INFINITE_WAIT);
    }

    std::unique_ptr<TOneShotTimer> StartOneShot(uint32_t ms, std::function<void()> fire) override {
        auto timer = std::make_unique<Timer>(*this, ms, std::move(fire));
        // The list holds plain pointers and the caller owns the timer. A timer removes itself
        // through its owner when destroyed, so this object must outlive its timers.
        timers_.push_back(timer.get());
        ++timersStarted_;
        return timer;
    }

    // Runs the calls queued so far; the number run.
    int RunCalls() {
        int count = 0;
        for (;;) {
            std::shared_ptr<Pending> call;
            {
                std::lock_guard lock(mutex_);
                if (calls_.empty()) return count;
                call = calls_.front();
                calls_.pop_front();
            }
            // Runs with the mutex released, so the call may use QueuedCalls and workers can queue
            // more. Calls added meanwhile are run by this same loop.
            call->Call();
            SetEvt(call->Done);
            ++count;
            ++callsRun_;
        }
    }

    // Lets every running timer's time pass.
    void FireTimers() {
        // Works on a copy because handlers change timers_. A timer started by a handler waits for
        // the next FireTimers, and one freed by an earlier handler is no longer in timers_ and is
        // skipped.
        std::vector<Timer*> due = timers_;
        for (Timer* t : due)
            if (std::find(timers_.begin(), timers_.end(), t) != timers_.end()) t->Fire();
    }

    [[nodiscard]] int QueuedCalls() {
        std::lock_guard lock(mutex_);
        return static_cast<int>(calls_.size());
    }
    [[nodiscard]] int CallsRun() const { return callsRun_; }
    [[nodiscard]] int RunningTimers() const { return static_cast<int>(timers_.size()); }
    [[nodiscard]] int TimersStarted() const { return timersStarted_; }
    [[nodiscard]] uint32_t FirstInterval() const { return timers_.empty() ? 0 : timers_.front()->Interval(); }

private:
    struct Pending {
        explicit Pending(std::function<void()> call) : Call(std::move(call)), Done(CreateEvt(false)) {}
        std::function<void()> Call;
        THandle Done;
    };

    class Timer : public TOneShotTimer {
    public:
        Timer(TManualMainThread& owner, uint32_t ms, std::function<void()> fire)
            : owner_(owner), interval_(ms), fire_(std::move(fire)) {}
        ~Timer() override { std::erase(owner_.timers_, this); }
        void SetInterval(uint32_t ms) override { interval_ = ms; }
        uint32_t Interval() const override { return interval_; }
        void Fire() {
            // Fires once; the handler may free this timer.
            std::erase(owner_.timers_, this);
            // The copy keeps the handler alive if it destroys this timer, and with it fire_, while
            // running.
            std::function<void()> fire = fire_;
            fire();
        }

    private:
        TManualMainThread& owner_;
        uint32_t interval_;
        std::function<void()> fire_;
    };

    std::mutex mutex_;
    std::deque<std::shared_ptr<Pending>> calls_;
    std::vector<Timer*> timers_;
    int timersStarted_ = 0;
    int callsRun_ = 0;
};
