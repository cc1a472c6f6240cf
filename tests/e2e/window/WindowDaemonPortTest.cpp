// Config -> TCP/IP Daemon once through its menu key: the BinkP port changed in its ports is the
// one the daemon listens on when it is run from the System menu, so binkd calling that port
// delivers its file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/records/MiscRecs.h"
#include "tests/e2e/DaemonStation.h"
#include "tests/e2e/PeerFiles.h"
#include "tests/e2e/window/WindowStation.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/WaitFor.h"
#include "tests/tools/BinkdNode.h"

namespace fs = std::filesystem;

TEST(WindowDaemonPort, BinkdCallsTheBinkpPortChangedInTheDialog) {
    SKIP_WITHOUT_WINDOW_TOOLS();
    if (!BinkdInstalled()) GTEST_SKIP() << "binkd (package binkd) is not installed";
    TWindowStation window;
    TStation& station = window.Station;
    TXDisplay& display = window.Display;
    const uint16_t oldPort = FreeTcpPort();
    uint16_t newPort = FreeTcpPort();
    while (newPort == oldPort) newPort = FreeTcpPort();
    const std::string fromBinkd = std::string(50000, 't') + "end\n";
    std::ofstream(station.Scratch("from-binkd.bin"), std::ios::binary) << fromBinkd;
    for (const char* sub : {"out", "in", "insec"}) fs::create_directories(fs::path(station.Home()) / sub);
    // The daemon's data on the old port, but not run at the start.
    station.Configure([&](TCfgContainer& cfg) {
        ConfigureBinkpDaemon(cfg, oldPort, "secret");
        cfg.Startup->Flags &= static_cast<uint8_t>(~StartupRunDaemon);
    });
    ASSERT_TRUE(window.Start());

    // Config -> TCP/IP Daemon (Ctrl+T); "Incoming ports" by its key, two rows down to BinkP, its
    // cell edited by Return, the new port typed and taken by Return.
    display.Keys(window.Main, {"ctrl+t"});
    const std::string dialog = display.WaitForWindow("^TCP/IP Daemon +Configuration$");
    ASSERT_FALSE(dialog.empty()) << "the daemon's dialog did not show";
    display.Keys(dialog, {"alt+i", "Down", "Down", "Return", "ctrl+a"});
    display.Type(dialog, std::to_string(newPort));
    display.Keys(dialog, {"Return"});
    // OK is clicked: the grid keeps Return for its cells.
    display.ClickOk(dialog);
    ASSERT_TRUE(display.WaitWindowGone("^TCP/IP Daemon +Configuration$"));

    // System -> TCP/IP Daemon, the menu's first item.
    display.Keys(window.Main, {"alt+s", "Return"});
    ASSERT_TRUE(ConnectWhenListening(newPort, std::chrono::seconds(60)).valid()) << AllLogs(station);
    TBinkdNode binkd(station.Scratch("binkd"), "secret", newPort);
    binkd.Flow({station.Scratch("from-binkd.bin")});
    auto call = binkd.Call();
    EXPECT_TRUE(call->WaitExit(std::chrono::seconds(90))) << binkd.Log();
    EXPECT_TRUE(
        WaitUntil([&] { return DirHolds(station.Home() + "/insec", fromBinkd); }, std::chrono::seconds(30)))
        << AllLogs(station) << binkd.Log();

    window.ExitByMenu();
}
