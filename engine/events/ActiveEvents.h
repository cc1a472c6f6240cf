#pragma once
// The configured events as the "Events" thread keeps them: for each, how many minutes ago its
// cron time last matched. An event is active while that is below its duration.

#include <cstdint>
#include <memory>
#include <mutex>

#include "core/coll/Collections.h"
#include "core/ftn/CronRecord.h"
#include "engine/events/WallClock.h"

class TEventAtom;

// Minutes since the last match of an event that did not match in its look-back window.
constexpr uint32_t NotMatchedMinutes = 2147483647;

class TOlEventContainer : public TObject {
public:
    int32_t Id = 0;
    std::unique_ptr<TCronRecord> Cron;
    int32_t Duration = 0;
    uint32_t MinutesSinceMatch = NotMatchedMinutes;
    // Copies of the event's atoms (TEventAtom).
    std::unique_ptr<TColl> Atoms;

    bool Active() const;
    // Counts one minute at the given UTC and local minute: a match sets 0, a miss adds one.
    void CountMinute(const TClockMinute& minute);
    // Counts every minute from the duration and one before `now` up to `now`.
    void Prime(const TClockMinute& now);
};

// The active list: changed by the "Events" thread, read by the event processors.
class TActiveEventList {
public:
    void LockEvents() { lock_.lock(); }
    void UnlockEvents() { lock_.unlock(); }
    [[nodiscard]] std::unique_lock<std::recursive_mutex> Locked() { return std::unique_lock(lock_); }

    // Under the lock.
    TOlEventContainer* Find(int32_t id) const;
    // Builds the list anew from the configuration's events, each primed at `now`, swaps it in
    // and marks the events changed. A cron text that does not compile is an internal error.
    void Rebuild(const TClockMinute& now);
    // Counts the minute for every event.
    void Tick(const TClockMinute& minute);
    void Clear();
    int64_t Count();

private:
    std::recursive_mutex lock_;
    TColl events_;
};

TActiveEventList& ActiveEvents();

// Set by the dialogs that change events, lines or the daemon's events: the "Events" thread
// rebuilds its list when it next wakes (SetEventsChanged wakes it).
void SetEventsChanged();
bool TakeEventsChanged();
