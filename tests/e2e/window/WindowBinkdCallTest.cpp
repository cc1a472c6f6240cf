// binkd calls the TCP/IP daemon of a station whose window is shown: the daemon's tab is there
// from the start, the file arrives in the secure inbound, the session is logged, and once it
// ended the tabs are the three views again.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "tests/e2e/DaemonStation.h"
#include "tests/e2e/PeerFiles.h"
#include "tests/e2e/window/WindowStation.h"
#include "tests/support/Holds.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/WaitFor.h"
#include "tests/tools/BinkdNode.h"

namespace fs = std::filesystem;

TEST(WindowBinkdCall, TheSessionOfACallerShowsInTheDaemonsWindow) {
    SKIP_WITHOUT_WINDOW_TOOLS();
    if (!BinkdInstalled()) GTEST_SKIP() << "binkd (package binkd) is not installed";
    TWindowStation window;
    TStation& station = window.Station;
    const uint16_t port = FreeTcpPort();
    const std::string fromBinkd = std::string(200000, 'w') + "end\n";
    std::ofstream(station.Scratch("from-binkd.bin"), std::ios::binary) << fromBinkd;
    for (const char* sub : {"out", "in", "insec"}) fs::create_directories(fs::path(station.Home()) / sub);
    station.Configure([&](TCfgContainer& cfg) { ConfigureBinkpDaemon(cfg, port, "secret"); });
    TBinkdNode binkd(station.Scratch("binkd"), "secret", port);
    binkd.Flow({station.Scratch("from-binkd.bin")});
    ASSERT_TRUE(window.Start());
    ASSERT_TRUE(ConnectWhenListening(port, std::chrono::seconds(60)).valid())
        << station.LogText("ipdaemon.log");
    const std::set<std::string> views{PollsTitle, OutboundTitle, DaemonTitle};
    EXPECT_EQ(window.ViewsSeen(6), views);

    auto call = binkd.Call();
    EXPECT_TRUE(call->WaitExit(std::chrono::seconds(90))) << binkd.Log();
    EXPECT_TRUE(
        WaitUntil([&] { return DirHolds(station.Home() + "/insec", fromBinkd); }, std::chrono::seconds(30)))
        << AllLogs(station) << binkd.Log();
    EXPECT_TRUE(Holds(IpLineLogs(station), "2:5020/1")) << AllLogs(station);
    // The session's line is gone with its tab.
    EXPECT_TRUE(WaitUntil([&] { return window.ViewsSeen(3) == views; }, std::chrono::seconds(60)))
        << AllLogs(station);

    window.ExitByMenu();
}
