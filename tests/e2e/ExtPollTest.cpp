// An external poller: crash mail for a node that an external poll definition covers makes a poll
// that the station's modem line does not dial but hands to the poller, a program of its own
// that gets the session's details in its environment. Its exit code, judged by the
// definition's lists, is what the poll's life goes on with: success empties the node's flow
// lists that the poller marked sent, a busy code counts a busy call and keeps the mail.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/records/NodeRecs.h"
#include "tests/e2e/ModemLine.h"
#include "tests/e2e/Station.h"
#include "tests/support/Holds.h"
#include "tests/support/WaitFor.h"

namespace fs = std::filesystem;

namespace {

// The poller "sends" the flow list's file by marking its line sent, writes what it was told
// to the report file and ends with the exit code it is given.
constexpr const char* Poller = R"(#!/bin/sh
env | grep '^VORLIN_' | sort > "$1.tmp" && mv "$1.tmp" "$1"
[ "$3" = 0 ] && sed -i 's/^\//~\//' "$2"
exit "$3"
)";

struct TExtPollCase {
    const char* What;
    int ExitCode;
    // What polls.log says of the poll once the poller has ended.
    const char* Logged;
    bool FlowListKept;
};

} // namespace

TEST(ExtPoll, TheLineHandsTheCrashPollToTheExternalPollerAndJudgesItsExitCode) {
    const TExtPollCase cases[] = {
        {"success", 0, "-Poll/OK  2:5020/99", false},
        {"busy", 5, "2:5020/99 - BUSY [1/99]", true},
    };
    for (const TExtPollCase& c : cases) {
        SCOPED_TRACE(c.What);
        TStation station;
        TModemSim sim(ModemScenarioOf(""), station.Scratch("modem.lines"));
        PutComPortOnModem(station, sim);
        const std::string script = station.Scratch("poller.sh");
        std::ofstream(script) << Poller;
        const std::string report = station.Scratch("poller.env");
        fs::create_directories(fs::path(station.Home()) / "out");
        const std::string file = station.Scratch("mail.bin");
        std::ofstream(file) << "mail for the poller";
        const std::string flow = station.Home() + "/out/139c0063.clo";
        std::ofstream(flow) << file << "\r\n";
        station.Configure([&](TCfgContainer& cfg) {
            OpenModemLineAtStart(cfg);
            cfg.Stations->At<TStationRec>(0)->Data->SetFromArray(
                {"E2E Station", "2:5020/1", "Sysop", "Loopback", "-Unpublished-", "CM,V34"});
            // The node has a phone, as a node must to be polled for its mail; the poller calls
            // it in its stead.
            auto ovr = std::make_unique<TNodeOvr>();
            ovr->Addr = ParseFidoAddr("2:5020/99").value();
            ovr->Ovr = "7-095-555-9999,CM";
            cfg.DialupNodeOvrs->Add(std::move(ovr));
            auto poll = std::make_unique<TExtPoll>();
            poll->Addrs = "2:5020/99";
            // Exit codes of success, busy, no connect and an aborted session; a minute at most.
            poll->Options = "0 5 6 7 1";
            poll->App = "/bin/sh " + script + " " + report + " " + flow + " " + std::to_string(c.ExitCode);
            cfg.ExtPolls->Add(std::move(poll));
        });
        ASSERT_TRUE(station.Start());

        EXPECT_TRUE(station.WaitForLog("polls.log", c.Logged))
            << station.LogText("polls.log") << station.LogText(ModemLineLog);
        EXPECT_TRUE(station.WaitForLog(ModemLineLog, "External poll")) << station.LogText(ModemLineLog);
        EXPECT_TRUE(station.WaitForLog(ModemLineLog, "Exit code = " + std::to_string(c.ExitCode)))
            << station.LogText(ModemLineLog);
        // The line's details reached the poller; it dialled nothing itself.
        const std::string env = TestFileText(report);
        for (const char* entry : {"VORLIN_NODE=2:5020/99\n", "VORLIN_NAME=Line_1\n", "VORLIN_LINE="})
            EXPECT_TRUE(Holds(env, entry)) << entry << "\n" << env;
        for (const std::string& event : sim.Events()) EXPECT_FALSE(event.starts_with("dial")) << event;
        EXPECT_EQ(fs::exists(flow), c.FlowListKept) << station.LogText("polls.log");
        station.Stop();
    }
}
