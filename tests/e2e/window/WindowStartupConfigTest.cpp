// Config -> Start-up once through its menu key: the daemon's auto-run switched on there is saved,
// and at the next start the daemon runs, with its tab, and takes binkd's call.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/records/Elements.h"
#include "config/records/MiscRecs.h"
#include "tests/e2e/DaemonStation.h"
#include "tests/e2e/PeerFiles.h"
#include "tests/e2e/window/WindowStation.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/WaitFor.h"
#include "tests/tools/BinkdNode.h"

namespace fs = std::filesystem;

TEST(WindowStartupConfig, TheDaemonSwitchedOnInTheDialogTakesBinkdsCallAfterARestart) {
    SKIP_WITHOUT_WINDOW_TOOLS();
    if (!BinkdInstalled()) GTEST_SKIP() << "binkd (package binkd) is not installed";
    TWindowStation window;
    TStation& station = window.Station;
    TXDisplay& display = window.Display;
    const uint16_t port = FreeTcpPort();
    const std::string fromBinkd = std::string(50000, 's') + "end\n";
    std::ofstream(station.Scratch("from-binkd.bin"), std::ios::binary) << fromBinkd;
    for (const char* sub : {"out", "in", "insec"}) fs::create_directories(fs::path(station.Home()) / sub);
    // The daemon's data and the node's password, but no auto-run.
    station.Configure([&](TCfgContainer& cfg) {
        ConfigureBinkpDaemon(cfg, port, "secret");
        cfg.Startup->Flags &= static_cast<uint8_t>(~StartupRunDaemon);
    });
    ASSERT_TRUE(window.Start());
    EXPECT_EQ(window.ViewsSeen(3), (std::set<std::string>{PollsTitle, OutboundTitle}));

    // Config -> Start-up (Ctrl+S); its "Auto-run TCP/IP Daemon" by its key; OK by Return.
    display.Keys(window.Main, {"ctrl+s"});
    const std::string dialog = display.WaitForWindow("^Start-up Configuration$");
    ASSERT_FALSE(dialog.empty()) << "the start-up dialog did not show";
    display.Keys(dialog, {"alt+t", "Return"});
    ASSERT_TRUE(display.WaitWindowGone("^Start-up Configuration$"));
    window.ExitByMenu();

    ASSERT_TRUE(window.Start());
    ASSERT_TRUE(ConnectWhenListening(port, std::chrono::seconds(60)).valid()) << AllLogs(station);
    EXPECT_EQ(window.ViewsSeen(4), (std::set<std::string>{PollsTitle, OutboundTitle, DaemonTitle}));
    TBinkdNode binkd(station.Scratch("binkd"), "secret", port);
    binkd.Flow({station.Scratch("from-binkd.bin")});
    auto call = binkd.Call();
    EXPECT_TRUE(call->WaitExit(std::chrono::seconds(90))) << binkd.Log();
    EXPECT_TRUE(
        WaitUntil([&] { return DirHolds(station.Home() + "/insec", fromBinkd); }, std::chrono::seconds(30)))
        << AllLogs(station) << binkd.Log();

    window.ExitByMenu();
}
