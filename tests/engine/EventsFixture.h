#pragma once
// A configuration of events, lines and cron entries in memory, and a wall clock the test sets
// to the minute, for the events and cron threads.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "config/records/CfgContainer.h"
#include "config/records/EventRecs.h"
#include "engine/events/ActiveEvents.h"
#include "engine/events/WallClock.h"

class TManualClock : public TWallClock {
public:
    // Local time runs this many seconds ahead of UTC.
    static constexpr int32_t LocalOffset = 3 * 3600;

    uint32_t UtcNow() const override { return utc_; }
    uint32_t LocalNow() const override { return utc_ + LocalOffset; }
    // The local wall-clock time of 16 Dec 2026.
    void SetLocal(int hour, int minute) {
        TSystemTime t{2026, 12, 3, 16, static_cast<uint16_t>(hour), static_cast<uint16_t>(minute), 0, 0};
        utc_ = SysTimeToUnix(t) - LocalOffset;
    }
    void AddMinutes(int minutes) { utc_ += static_cast<uint32_t>(minutes * 60); }

private:
    std::atomic<uint32_t> utc_{0};
};

class EventsTest : public ::testing::Test {
protected:
    EventsTest() {
        auto cfg = std::make_unique<TCfgContainer>();
        cfg->Events = std::make_unique<TEventColl>();
        cfg->Lines = std::make_unique<TLineColl>();
        cfg->IpEvtIds = std::make_unique<TIpEvtIds>();
        SetCfg(std::move(cfg));
        ActiveEvents().Clear();
        (void)TakeEventsChanged();
    }
    ~EventsTest() override {
        ActiveEvents().Clear();
        SetCfg(nullptr);
    }

    // An event with one string atom of the given type, whose text is the event's name.
    TEventContainer& AddEvent(int32_t id, const std::string& cron, int32_t duration, int32_t atomType = 5,
                              bool permanent = false, bool utc = false) {
        auto event = std::make_unique<TEventContainer>();
        event->Id = id;
        event->FName = "event " + std::to_string(id);
        event->Cron = cron;
        event->Duration = duration;
        event->Permanent = permanent;
        event->Utc = utc;
        auto atom = std::make_unique<TEvParString>();
        atom->Typ = atomType;
        atom->S = event->FName;
        event->Atoms->Add(std::move(atom));
        TEventContainer& added = *event;
        Cfg().Events->Add(std::move(event));
        return added;
    }
    void AddLine(int32_t id, std::vector<int32_t> eventIds) {
        auto line = std::make_unique<TLineRec>();
        line->Id = id;
        line->FName = "line " + std::to_string(id);
        line->EvtIds = std::move(eventIds);
        Cfg().Lines->Add(std::move(line));
    }

    TManualClock Clock;
};
