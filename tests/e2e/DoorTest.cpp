// A door started by the key text that the caller of an incoming call types: the door takes the
// line's device itself (%Z), talks to the caller over the call that stays up, and the line takes
// the port back when it ends. The doors come from the configuration's doors table, or from the
// atoms of the events linked to the line: then only an active event's door is there, and the
// event's number of rings makes the line answer by itself after the third RING.

#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include "config/records/EventRecs.h"
#include "tests/e2e/LineEvents.h"
#include "tests/e2e/ModemLine.h"
#include "tests/e2e/Station.h"
#include "tests/support/Holds.h"
#include "tests/support/WaitFor.h"

namespace {

void AddEvent(TCfgContainer& cfg, const std::string& cron, int32_t duration, std::unique_ptr<TEventAtom> atom,
              std::unique_ptr<TEventAtom> second = nullptr) {
    auto event = NewEvent(cfg, "event " + cron, cron);
    event->Duration = duration;
    event->Atoms->Add(std::move(atom));
    if (second) event->Atoms->Add(std::move(second));
    AddToFirstLine(cfg, std::move(event));
}

std::unique_ptr<TEventAtom> Door(const std::string& key, const std::string& command) {
    auto atom = std::make_unique<TEvParDStr>();
    atom->Typ = DoorAtom;
    atom->S1 = key;
    atom->S2 = command;
    return atom;
}

// A cron text of a local hour twelve hours away: it matches nowhere in an event's look-back.
std::string FarHourCron() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return "0 " + std::to_string((local.tm_hour + 12) % 24) + " * * *";
}

struct TDoorCase {
    const char* What;
    // The modem's profile, and how the call rings.
    std::string Modem;
    const char* Rings;
    // What the caller types.
    const char* Typed;
    std::function<void(TCfgContainer&, const std::string& right, const std::string& wrong)> Doors;
};

} // namespace

TEST(Door, TheCallersKeyTextStartsItsDoorOnTheCall) {
    const TDoorCase cases[] = {
        {"the doors table", AutoAnswer, "ring 1\n  wait 1s", "noise GAMES",
         [](TCfgContainer& cfg, const std::string& right, const std::string& wrong) {
             cfg.DrsA->Add("BBS");
             cfg.DrsB->Add(wrong);
             cfg.DrsA->Add("GAMES");
             cfg.DrsB->Add(right);
         }},
        {"an active event's atoms", "modem\n  ring-interval 500ms\n", "ring 3", "noise BBS GAMES",
         [](TCfgContainer& cfg, const std::string& right, const std::string& wrong) {
             AddEvent(cfg, "* * * * *", 60, Door("GAMES", right), NumberAtom(RingsAtom, 3));
             AddEvent(cfg, FarHourCron(), 1, Door("BBS", wrong));
         }},
    };
    for (const TDoorCase& c : cases) {
        SCOPED_TRACE(c.What);
        TStation station;
        TModemSim sim(ModemScenarioOf(c.Modem + "call in\n  " + c.Rings +
                                      "\n  connect 33600/ARQ/V34\n  wait 300ms\n  inject \"" + c.Typed +
                                      "\\r\"\n"),
                      station.Scratch("modem.lines"));
        PutComPortOnModem(station, sim);
        // The door writes to the caller through the device it opens itself; %B is the connect speed.
        const std::string right = "/bin/sh -c \"printf 'DOOR AT %B' > " + sim.SlavePath() + "\" %Z";
        const std::string wrong = "/bin/sh -c \"printf WRONG > " + sim.SlavePath() + "\" %Z";
        station.Configure([&](TCfgContainer& cfg) {
            OpenModemLineAtStart(cfg);
            c.Doors(cfg, right, wrong);
        });
        ASSERT_TRUE(station.Start());
        ASSERT_TRUE(station.WaitForLog(ModemLineLog, " OK\r\n")) << station.LogText(ModemLineLog);

        sim.PlayCall("in");
        EXPECT_TRUE(
            WaitUntil([&] { return Holds(sim.DataFromDte(), "DOOR AT 33600"); }, std::chrono::seconds(30)))
            << station.LogText(ModemLineLog);
        EXPECT_TRUE(station.WaitForLog(ModemLineLog, "Exit code = 0")) << station.LogText(ModemLineLog);
        EXPECT_FALSE(Holds(sim.DataFromDte(), "WRONG"));
        // The door kept the call: the line hangs it up itself once the door has ended.
        EXPECT_TRUE(WaitUntil([&] { return sim.SawEvent("hangup"); }, std::chrono::seconds(30)))
            << station.LogText(ModemLineLog);
        station.Stop();
    }
}
