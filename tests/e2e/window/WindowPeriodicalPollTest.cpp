// Config -> Polls once through its menu key: a periodical poll of every minute made on its first
// page polls binkd (reached through a TCP/IP node override) at the next minute, and the session
// brings binkd's file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/records/DaemonRecs.h"
#include "tests/e2e/DaemonStation.h"
#include "tests/e2e/PeerFiles.h"
#include "tests/e2e/window/WindowStation.h"
#include "tests/support/Holds.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/WaitFor.h"
#include "tests/tools/BinkdNode.h"

namespace fs = std::filesystem;

TEST(WindowPeriodicalPoll, APollOfEveryMinuteCallsBinkdAndTheSessionIsDone) {
    SKIP_WITHOUT_WINDOW_TOOLS();
    if (!BinkdInstalled()) GTEST_SKIP() << "binkd (package binkd) is not installed";
    TWindowStation window;
    TStation& station = window.Station;
    TXDisplay& display = window.Display;
    const std::string fromBinkd = std::string(50000, 'c') + "end\n";
    std::ofstream(station.Scratch("from-binkd.bin"), std::ios::binary) << fromBinkd;
    for (const char* sub : {"out", "in", "insec", "intmp"})
        fs::create_directories(fs::path(station.Home()) / sub);
    TBinkdNode binkd(station.Scratch("binkd"), "secret", FreeTcpPort());
    binkd.Flow({station.Scratch("from-binkd.bin")});
    station.Configure([&](TCfgContainer& cfg) {
        ConfigureBinkpDaemon(cfg, FreeTcpPort(), "secret");
        auto ovr = std::make_unique<TNodeOvr>();
        ovr->Addr = TFidoAddress{2, 5020, 1, 0};
        ovr->Ovr = "127.0.0.1:" + std::to_string(binkd.Port) + ",CM,BND";
        cfg.IPNodeOvrs->Add(std::move(ovr));
    });
    auto serving = binkd.Serve();
    ASSERT_TRUE(WaitUntil([&] { return Holds(binkd.Log(), "servmgr listen on"); }, std::chrono::seconds(20)))
        << binkd.Log();
    ASSERT_TRUE(window.Start());

    // Config -> Polls (Ctrl+O) opens on its periodical polls' tab; Tab goes from the tab bar to
    // their grid: the first row's cron and addresses, each cell edited by Return and taken by
    // Return.
    display.Keys(window.Main, {"ctrl+o"});
    const std::string dialog = display.WaitForWindow("^Polls Set-up$");
    ASSERT_FALSE(dialog.empty()) << "the polls dialog did not show";
    display.Keys(dialog, {"Tab", "Return"});
    display.Type(dialog, "* * * * *");
    display.Keys(dialog, {"Return", "Right", "Return"});
    display.Type(dialog, "2:5020/1");
    display.Keys(dialog, {"Return"});
    // OK is clicked: the grid keeps Return for its cells.
    display.ClickOk(dialog);
    ASSERT_TRUE(display.WaitWindowGone("^Polls Set-up$"));

    // The minute the dialog was left in is handled already: the poll comes with the next one.
    EXPECT_TRUE(station.WaitForLog("polls.log", "+Poll/Cron  2:5020/1", std::chrono::seconds(90)))
        << station.LogText("polls.log");
    EXPECT_TRUE(station.WaitForLog("polls.log", "-Poll/OK  2:5020/1", std::chrono::seconds(90)))
        << AllLogs(station) << binkd.Log();
    EXPECT_TRUE(WaitUntil([&] { return DirHolds(station.Home() + "/insec", fromBinkd); }))
        << AllLogs(station) << binkd.Log();

    window.ExitByMenu();
}
