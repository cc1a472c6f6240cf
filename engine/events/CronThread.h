#pragma once
// "Cronner": at every new minute it turns the periodic polls whose cron time matches into
// polls and runs the cron applications whose cron time matches, logging to cronapps.log.

#include <memory>
#include <string>
#include <vector>

#include "core/base/Events.h"
#include "core/ftn/CronRecord.h"
#include "core/ftn/FidoAddress.h"
#include "core/threads/Thread.h"
#include "engine/events/PollAdder.h"
#include "engine/events/ProcessColl.h"
#include "engine/events/WallClock.h"
#include "engine/log/CronThreadLogger.h"

// The wake event, the start and the minute last handled, shared by the cron threads.
class TCronBaseThread : public T_Thread {
public:
    TCronBaseThread(std::string threadName, const TWallClock& clock);
    ~TCronBaseThread() override;
    // Sets Terminated and wakes the thread.
    void Stop();
    void Wake() { SetEvt(wake_); }

protected:
    const TWallClock& Clock() const { return clock_; }
    const THandle& WakeEvent() const { return wake_; }

    THandle wake_;
    bool started_ = false;
    // The minute last handled.
    TClockMinute handled_;

private:
    const TWallClock& clock_;
};

class TCronThread : public TCronBaseThread {
public:
    // logFile: cronapps.log in the logs directory.
    TCronThread(TPollAdder& polls, std::string logFile, const TWallClock& clock);
    ~TCronThread() override;

    // Asks for the lists to be taken anew from the configuration and wakes the thread.
    void Recalc();

protected:
    void InvokeExec() override;
    void InvokeDone() override;

private:
    struct TPeriodicPoll {
        std::unique_ptr<TCronRecord> Cron;
        std::vector<TFidoAddress> Addrs;
    };
    struct TCronApp {
        std::unique_ptr<TCronRecord> Cron;
        std::string Command;
    };

    void Rebuild();
    void Run(const TClockMinute& now);

    TPollAdder& polls_;
    TProcessColl processes_;
    TCronThreadLogger logger_;
    std::vector<TPeriodicPoll> perPolls_;
    std::vector<TCronApp> apps_;
    std::atomic<bool> recalcRequested_{false};
};

// Made and started by the mailer services; stopped at their end. logsDir holds cronapps.log.
void StartCronThread(TPollAdder& polls, const std::string& logsDir,
                     const TWallClock& clock = SystemWallClock());
void StopCronThread();
// Wakes "Cronner" to take the periodic polls and cron applications anew (the dialogs call it).
void RecalcCron();
