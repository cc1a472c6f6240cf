// BinkP over the Niagara link layer on a modem call that the station answers: the caller, a
// kelvo-xfer on the simulated modem's data channel, sends a file into the inbound and takes the
// one the station's outbound holds for it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/e2e/ModemLine.h"
#include "tests/e2e/Station.h"
#include "tests/support/Holds.h"
#include "tests/support/WaitFor.h"

namespace fs = std::filesystem;

TEST(BinkpOnModem, AnAnsweredCallRunsBinkpOverNiagaraWithFilesBothWays) {
    TStation station;
    // Each direction has its own letter and length, so a mixed-up or truncated file fails the
    // whole-content comparisons below.
    const std::string fromCaller(40000, 'c'), toCaller(30000, 't');
    fs::create_directories(station.Scratch("caller/in"));
    fs::create_directories(fs::path(station.Home()) / "out");
    fs::create_directories(fs::path(station.Home()) / "files");
    std::ofstream(station.Scratch("caller/from-caller.bin"), std::ios::binary) << fromCaller;
    const std::string attached = station.Home() + "/files/to-caller.bin";
    std::ofstream(attached, std::ios::binary) << toCaller;
    // 2:5020/99 in the default zone's outbound.
    const std::string flow = station.Home() + "/out/139c0063.flo";
    // The name is the caller's net and node in hex, four digits each: 5020 is 139c and 99 is 0063.
    // The list holds one full path, ended by CR LF.
    std::ofstream(flow, std::ios::binary) << attached << "\r\n";

    // The text after AutoAnswer defines a call named "in", which waits until PlayCall names it.
    // Once connected, it runs the transfer program as the calling side, and its --addr must be the
    // 2:5020/99 that the flow file is named for, or the outbound would hold nothing for this
    // caller.
    TModemSim sim(
        ModemScenarioOf(
            std::string(AutoAnswer) + "call in\n  ring 1\n  wait 1s\n  connect 33600/ARQ/V34\n  exec " +
            std::string(KELVO_XFER_PROGRAM) + " binkp --stdio --niagara --caller --addr 2:5020/99 --send " +
            station.Scratch("caller/from-caller.bin") + " --recv " + station.Scratch("caller/in") +
            " --log " + station.Scratch("caller/xfer.log") + "\n"),
        station.Scratch("modem.lines"));
    PutComPortOnModem(station, sim);
    station.Configure([](TCfgContainer& cfg) {
        OpenModemLineAtStart(cfg);
        cfg.Stations->At<TStationRec>(0)->Data->SetFromArray(
            {"E2E Station", "2:5020/1", "Sysop", "Loopback", "-Unpublished-", "CM,V34"});
    });
    ASSERT_TRUE(station.Start());
    // The modem's OK shows that the station has the line open; a call played earlier could ring
    // before anything is there to answer it.
    ASSERT_TRUE(station.WaitForLog(ModemLineLog, " OK\r\n")) << station.LogText(ModemLineLog);

    sim.PlayCall("in");
    const std::string received = station.Home() + "/in/from-caller.bin";
    // Comparing the contents, not just looking for the file, keeps the wait going while only part
    // of it has arrived.
    EXPECT_TRUE(WaitUntil([&] { return TestFileText(received) == fromCaller; }, std::chrono::seconds(60)))
        << station.LogText(ModemLineLog) << TestFileText(station.Scratch("caller/xfer.log"));
    EXPECT_TRUE(
        WaitUntil([&] { return TestFileText(station.Scratch("caller/in/to-caller.bin")) == toCaller; },
                  std::chrono::seconds(30)))
        << station.LogText(ModemLineLog) << TestFileText(station.Scratch("caller/xfer.log"));
    // The list can outlive the moment the caller's copy is complete, so its removal is waited for
    // too.
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(flow); })) << station.LogText(ModemLineLog);
    EXPECT_TRUE(Holds(station.LogText(ModemLineLog), "Establishing BinkP transfer protocol"))
        << station.LogText(ModemLineLog);
    station.Stop();
}
