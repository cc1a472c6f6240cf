/*
 * Drives the event schedule with a clock the tests set by hand and asks event processors what is
 * active. The schedule turns the configuration and the clock into the shared list of active
 * events; a processor takes the event ids of its line and reads atoms from those that are active.
 * The configuration is therefore filled first, then comes Start, then a Step after each move of
 * the clock. The last test lets the events thread do this work and waits for the result.
 */
#include <gtest/gtest.h>

#include "config/records/MiscRecs.h"
#include "core/text/GlobalFail.h"
#include "engine/events/EventProcessor.h"
#include "engine/events/EventsThread.h"
#include "tests/engine/EventsFixture.h"
#include "tests/support/WaitFor.h"

namespace {

constexpr int32_t LineId = 1001;
constexpr int32_t NoonEvent = 7;
constexpr int32_t AtomType = 5;

class EventsSchedule : public EventsTest {
protected:
    EventsSchedule() {
        AddEvent(NoonEvent, "0 12 * * *", 60, AtomType);
        AddLine(LineId, {NoonEvent});
    }
    // The noon event is the one event of the line, so finding its atom type means its window is
    // open.
    bool Active() { return processor.HasAtom(AtomType); }
    // Steps the schedule minute by minute and gives the minutes (from 0) that were active.
    std::vector<int> ActiveMinutes(int minutes) {
        std::vector<int> active;
        for (int i = 0; i < minutes; ++i) {
            // Read before the clock moves: index 0 is the state Start left, and the result of the
            // last Step is not looked at.
            if (Active()) active.push_back(i);
            Clock.AddMinutes(1);
            schedule.Step();
        }
        return active;
    }
    std::vector<int> Range(int from, int to) {
        std::vector<int> r;
        for (int i = from; i <= to; ++i) r.push_back(i);
        return r;
    }

    // Both members are constructed before the constructor body adds the event and the line; that
    // works because the configuration is first needed at Start and HasAtom.
    TEventsSchedule schedule{Clock};
    TMailerThreadEventProcessor processor{LineId};
};

} // namespace

TEST_F(EventsSchedule, NoonEventForAnHourIsActiveFromTwelveUntilTwelveFiftyNine) {
    Clock.SetLocal(11, 50);
    schedule.Start();
    // Minute 0 is 11:50: active from 12:00 (10) to 12:59 (69), not at 13:00 (70).
    EXPECT_EQ(ActiveMinutes(80), Range(10, 69));
}

TEST_F(EventsSchedule, StartInsideTheWindowIsActiveAtOnceByTheLookBack) {
    Clock.SetLocal(12, 30);
    schedule.Start();
    // Minute 0 is 12:30; the last active minute is 12:59 (29), as without the restart.
    EXPECT_EQ(ActiveMinutes(40), Range(0, 29));
}

TEST_F(EventsSchedule, ClockJumpsRebuildInsteadOfCountingOneMinute) {
    Clock.SetLocal(11, 50);
    schedule.Start();
    EXPECT_FALSE(Active());
    // A suspend from 11:50 to 12:10: the window began while the clock stood still.
    Clock.SetLocal(12, 10);
    // Counted as one minute, this step would reach only 11:51 and miss the window.
    schedule.Step();
    EXPECT_TRUE(Active());
    // A stall past the end of the window.
    Clock.SetLocal(13, 5);
    schedule.Step();
    EXPECT_FALSE(Active());
    // A step of the clock backwards into the window.
    Clock.SetLocal(12, 40);
    schedule.Step();
    EXPECT_TRUE(Active());
}

TEST_F(EventsSchedule, ChangedEventsAreRebuiltAtTheNextStep) {
    Clock.SetLocal(12, 30);
    schedule.Start();
    ASSERT_TRUE(Active());
    // The clock stays at 12:30, so the flag alone must cause the rebuild. The new hour starts at
    // 14:00, and yesterday's ended at 15:00.
    Cfg().Events->At<TEventContainer>(0)->Cron = "0 14 * * *";
    SetEventsChanged();
    schedule.Step();
    EXPECT_FALSE(Active());
}

TEST_F(EventsTest, PermanentAndUtcEventsFollowTheirFlags) {
    AddEvent(1, "", 1, 11, true);
    // 09:00 UTC is 12:00 local.
    AddEvent(2, "0 9 * * *", 5, 12, false, true);
    // The same cron text read as local time: its window was 09:00 to 09:04, long over at 12:02.
    AddEvent(3, "0 9 * * *", 5, 13);
    AddLine(LineId, {1, 2, 3});
    Clock.SetLocal(12, 2);
    TEventsSchedule schedule(Clock);
    schedule.Start();
    TMailerThreadEventProcessor processor(LineId);
    EXPECT_TRUE(processor.HasAtom(11));
    EXPECT_TRUE(processor.HasAtom(12));
    EXPECT_FALSE(processor.HasAtom(13));
}

TEST_F(EventsTest, ProcessorsReadTheAtomsOfTheirOwnActiveEvents) {
    AddEvent(1, "", 1, 20, true);
    AddEvent(2, "", 1, 20, true);
    auto number = std::make_unique<TEvParUV>();
    number->Typ = 64;
    number->V = 45;
    Cfg().Events->At<TEventContainer>(1)->Atoms->Add(std::move(number));
    // Due for one minute on 1 January, so it is inactive here and its atom 21 must not be found.
    AddEvent(3, "0 0 1 1 *", 1, 21);
    // The order of the links counts: with 2 before 1, AtomString(20) gives "event 2" although
    // event 1 was configured first.
    AddLine(LineId, {2, 1, 3});
    Cfg().IpEvtIds->Ids = {1};
    Clock.SetLocal(12, 0);
    TEventsSchedule schedule(Clock);
    schedule.Start();

    TMailerThreadEventProcessor line(LineId);
    std::string text;
    EXPECT_TRUE(line.AtomString(20, text));
    EXPECT_EQ(text, "event 2");
    std::unique_ptr<TColl> all = line.AtomList(20);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->Count(), 2);
    EXPECT_EQ(line.AtomInt(64, 30), 45);
    EXPECT_TRUE(line.AtomBool(64, false));
    EXPECT_EQ(line.AtomInt(65, 100), 100);
    line.AtomStringDef(21, "default", text);
    EXPECT_EQ(text, "default");
    EXPECT_EQ(line.AtomList(21), nullptr);

    TDaemonEventProcessor daemon;
    EXPECT_TRUE(daemon.AtomString(20, text));
    EXPECT_EQ(text, "event 1");
    EXPECT_FALSE(daemon.HasAtom(64));
    // Line id 0 has no line record; it takes its events from IpEvtIds.
    TMailerThreadEventProcessor ipLine(0);
    EXPECT_EQ(ipLine.EventIds(), std::vector<int32_t>{1});

    // A changed link list is taken once the stamp moves.
    Cfg().Lines->At<TLineRec>(0)->EvtIds = {3};
    EXPECT_TRUE(line.HasAtom(20));
    MarkEventsChanged();
    EXPECT_FALSE(line.HasAtom(20));
}

TEST_F(EventsTest, ProcessorOfALineThatIsNotConfiguredIsAnInternalError) {
    AddLine(LineId, {});
    // Construction does not look the line up; the exception comes from the first query.
    TMailerThreadEventProcessor processor(LineId + 1);
    EXPECT_THROW(processor.HasAtom(1), EGlobalFailure);
}

TEST_F(EventsTest, ThreadBuildsTheListAndStops) {
    AddEvent(1, "", 1, 20, true);
    AddLine(LineId, {1});
    Clock.SetLocal(12, 0);
    StartEventsThread(Clock);
    EXPECT_TRUE(WaitUntil([] { return ActiveEvents().Count() == 1; }));
    TMailerThreadEventProcessor processor(LineId);
    EXPECT_TRUE(WaitUntil([&] { return processor.HasAtom(20); }));
    // The checks above are EXPECT, so a wait that fails still gets here and the thread is stopped
    // before the fixture drops the configuration.
    StopEventsThread();
    EXPECT_EQ(ActiveEvents().Count(), 0);
}
