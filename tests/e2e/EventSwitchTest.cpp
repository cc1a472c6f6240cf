// An event switching an atom while the program runs: the event of the line starts at 12:00 and
// carries the number of rings to answer at. Before noon the line leaves calls to its modem,
// which does not answer by itself, so a call rings out; once the event's time has come the line
// answers the same call at its second ring. The program's wall clock is the test's own (the
// preload library of the faketime package, its offset read from a file that the test rewrites),
// so that noon comes when the test wants it and not at a minute's boundary of the day.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "tests/e2e/LineEvents.h"
#include "tests/e2e/ModemLine.h"
#include "tests/e2e/Station.h"
#include "tests/support/Holds.h"
#include "tests/support/WaitFor.h"

namespace fs = std::filesystem;

namespace {

// The multi-threaded preload library of the faketime package, empty when it is not installed.
std::string FakeTimeLibrary() {
    std::error_code ec;
    for (const auto& dir : fs::directory_iterator("/usr/lib", ec)) {
        const fs::path lib = dir.path() / "faketime" / "libfaketimeMT.so.1";
        if (fs::exists(lib, ec)) return lib.string();
    }
    return {};
}

// A day's noon in UTC, as Unix seconds.
constexpr int64_t Noon = 1781524800; // 2026-06-15 12:00:00 UTC

// Writes the program's clock so that it reads the given fake Unix time now.
void SetFakeNow(const std::string& file, int64_t fakeNow) {
    const int64_t offset = fakeNow - static_cast<int64_t>(std::time(nullptr));
    std::ofstream(file + ".tmp") << (offset >= 0 ? "+" : "") << offset << "\n";
    fs::rename(file + ".tmp", file);
}

size_t CountOf(const std::vector<std::string>& events, const std::string& event) {
    return static_cast<size_t>(std::count(events.begin(), events.end(), event));
}

} // namespace

TEST(EventSwitch, TheRingsAtomOfAnEventThatBecomesActiveMakesTheLineAnswer) {
    const std::string library = FakeTimeLibrary();
    if (library.empty()) GTEST_SKIP() << "libfaketime (package faketime) is not installed";
    TStation station;
    // A call that rings eight times, long enough for a line that answers at the second ring to
    // be in time on a loaded machine; once answered it stays up half a second.
    TModemSim sim(ModemScenarioOf("modem\n  ring-interval 300ms\ncall in\n  ring 8\n  connect 33600/ARQ/V34\n"
                                  "  wait 500ms\n  drop\n"),
                  station.Scratch("modem.lines"));
    PutComPortOnModem(station, sim);
    station.Configure([](TCfgContainer& cfg) {
        OpenModemLineAtStart(cfg);
        auto event = NewEvent(cfg, "answer from noon", "0 12 * * *");
        event->Duration = 60;
        event->Utc = true;
        event->Atoms->Add(NumberAtom(RingsAtom, 2));
        AddToFirstLine(cfg, std::move(event));
    });
    const std::string clock = station.Scratch("faketime");
    // An hour before noon: the event's look-back at the start finds no match.
    SetFakeNow(clock, Noon - 3600);
    station.SetEnv("LD_PRELOAD", library);
    station.SetEnv("FAKETIME_TIMESTAMP_FILE", clock);
    station.SetEnv("FAKETIME_CACHE_DURATION", "1");
    // The tick counter and every timer of the program keep the real pace.
    station.SetEnv("FAKETIME_DONT_FAKE_MONOTONIC", "1");
    // Files keep their true times: the clock's jump is no change of the files it watches.
    station.SetEnv("NO_FAKE_STAT", "1");
    // A sanitizer runtime that is not the first library would refuse to start.
    const char* asan = std::getenv("ASAN_OPTIONS");
    station.SetEnv("ASAN_OPTIONS",
                   std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0");
    ASSERT_TRUE(station.Start());
    ASSERT_TRUE(station.WaitForLog(ModemLineLog, " OK\r\n")) << station.LogText(ModemLineLog);

    // Before noon: nobody answers.
    sim.PlayCall("in");
    ASSERT_TRUE(WaitUntil([&] { return sim.SawEvent("unanswered"); }, std::chrono::seconds(20)))
        << station.LogText(ModemLineLog);
    EXPECT_FALSE(sim.SawEvent("answer"));
    EXPECT_FALSE(Holds(station.LogText(ModemLineLog), "Answering call")) << station.LogText(ModemLineLog);

    // Two seconds to noon. The "Events" thread sees the new minute within its twenty-second
    // wait; until then the calls ring out as before.
    SetFakeNow(clock, Noon - 2);
    EXPECT_TRUE(WaitUntil(
        [&] {
            const std::vector<std::string> events = sim.Events();
            if (CountOf(events, "answer") > 0) return true;
            if (CountOf(events, "call in") == CountOf(events, "unanswered")) sim.PlayCall("in");
            return false;
        },
        std::chrono::seconds(60)))
        << station.LogText(ModemLineLog);
    EXPECT_TRUE(station.WaitForLog(ModemLineLog, "Answering call")) << station.LogText(ModemLineLog);
    // The line waited for the second ring of its call, as the atom says.
    int rings = 0;
    for (const std::string& event : sim.Events()) {
        if (event == "call in") rings = 0;
        if (event == "ring") ++rings;
        if (event == "answer") break;
    }
    EXPECT_GE(rings, 2) << station.LogText(ModemLineLog);
    station.Stop();
}
