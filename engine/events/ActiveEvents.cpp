/*
 * Keeps a compiled copy of each configured event with a counter of minutes since its cron last
 * matched. Rebuild makes and primes a new list from the configuration, then swaps it in under the
 * list's lock; Tick moves every counter on by a minute. An atomic flag, set together with a wake
 * event, tells the thread that the configuration has changed.
 */
#include "engine/events/ActiveEvents.h"

#include <algorithm>
#include <atomic>

#include "config/records/CfgContainer.h"
#include "config/records/EventRecs.h"
#include "core/base/Events.h"
#include "core/text/GlobalFail.h"

namespace {

std::atomic<bool> eventsChanged{false};

bool MatchesAt(const TCronRecord& cron, uint32_t t) {
    return cron.Matches(UnixToSysTime(t));
}

std::unique_ptr<TOlEventContainer> ActiveEntryOf(const TEventContainer& event) {
    std::string error;
    auto entry = std::make_unique<TOlEventContainer>();
    entry->Cron = ParseCronRec(event.Cron, event.Permanent, event.Utc, &error);
    if (!entry->Cron) GlobalFail("TEventsThread.DoRecalc, ParseCronRec=nil; Error=%s", error);
    entry->Id = event.Id;
    entry->Duration = event.Duration;
    // Copied because the entry lives on after the configuration lock is released.
    entry->Atoms = event.Atoms->CopyColl();
    return entry;
}

} // namespace

bool TOlEventContainer::Active() const {
    // A duration of 5 covers counts 0 to 4: the matching minute and the four after it.
    return Cron->Permanent || MinutesSinceMatch < static_cast<uint32_t>(Duration);
}

void TOlEventContainer::CountMinute(const TClockMinute& minute) {
    if (Cron->Permanent || MatchesAt(*Cron, Cron->Utc ? minute.Utc : minute.Local))
        MinutesSinceMatch = 0;
    else if (MinutesSinceMatch < NotMatchedMinutes)
        ++MinutesSinceMatch;
}

void TOlEventContainer::Prime(const TClockMinute& now) {
    MinutesSinceMatch = NotMatchedMinutes;
    if (Cron->Permanent) return;
    const uint32_t back = static_cast<uint32_t>(std::max(Duration, 0)) + 1;
    const uint32_t base = Cron->Utc ? now.Utc : now.Local;
    // Runs from the oldest minute to the present, as later matches must override earlier ones.
    // With a duration of 2, k goes 3, 2, 1, 0; a match only at k = 1 leaves the counter at 1, so
    // the event is active.
    for (uint32_t k = back + 1; k-- > 0;) {
        const uint32_t t = base - k * 60;
        if (MatchesAt(*Cron, t))
            MinutesSinceMatch = 0;
        else if (MinutesSinceMatch < NotMatchedMinutes)
            ++MinutesSinceMatch;
    }
}

// The entry still belongs to the list, and Rebuild or Clear frees it, so the caller must hold the
// lock for as long as it uses the pointer.
TOlEventContainer* TActiveEventList::Find(int32_t id) const {
    for (int64_t i = 0; i < events_.Count(); ++i) {
        auto* entry = events_.At<TOlEventContainer>(i);
        if (entry->Id == id) return entry;
    }
    return nullptr;
}

void TActiveEventList::Rebuild(const TClockMinute& now) {
    // Cleared before the configuration is read, so a change signalled during the rebuild sets it
    // again.
    eventsChanged = false;
    TColl fresh;
    {
        TCfgLock cfg;
        if (const TEventColl* events = Cfg().Events.get())
            for (int64_t i = 0; i < events->Count(); ++i)
                fresh.Add(ActiveEntryOf(*events->At<TEventContainer>(i)));
    }
    fresh.ForEach([&](TObject* item) { static_cast<TOlEventContainer*>(item)->Prime(now); });
    {
        auto lock = Locked();
        events_.FreeAll();
        events_.TakeAll(fresh);
    }
    MarkEventsChanged();
}

void TActiveEventList::Tick(const TClockMinute& minute) {
    auto lock = Locked();
    events_.ForEach([&](TObject* item) { static_cast<TOlEventContainer*>(item)->CountMinute(minute); });
}

void TActiveEventList::Clear() {
    auto lock = Locked();
    events_.FreeAll();
}

int64_t TActiveEventList::Count() {
    auto lock = Locked();
    return events_.Count();
}

TActiveEventList& ActiveEvents() {
    static TActiveEventList list;
    return list;
}

void SetEventsChanged() {
    // Set before the wake, so the woken thread finds it.
    eventsChanged = true;
    if (EventsWakeEvent) SetEvt(EventsWakeEvent);
}

bool TakeEventsChanged() {
    return eventsChanged.exchange(false);
}
