// Config -> Passwords once through its menu key: the node's password changed in the table is the
// one the daemon asks for in the next session, so binkd with the new one delivers its file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/e2e/DaemonStation.h"
#include "tests/e2e/PeerFiles.h"
#include "tests/e2e/window/WindowStation.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/WaitFor.h"
#include "tests/tools/BinkdNode.h"

namespace fs = std::filesystem;

TEST(WindowPasswords, APasswordChangedInTheTableIsTheOneTheDaemonAsks) {
    SKIP_WITHOUT_WINDOW_TOOLS();
    if (!BinkdInstalled()) GTEST_SKIP() << "binkd (package binkd) is not installed";
    TWindowStation window;
    TStation& station = window.Station;
    TXDisplay& display = window.Display;
    const uint16_t port = FreeTcpPort();
    const std::string fromBinkd = std::string(50000, 'p') + "end\n";
    std::ofstream(station.Scratch("from-binkd.bin"), std::ios::binary) << fromBinkd;
    for (const char* sub : {"out", "in", "insec"}) fs::create_directories(fs::path(station.Home()) / sub);
    station.Configure([&](TCfgContainer& cfg) { ConfigureBinkpDaemon(cfg, port, "secret"); });
    ASSERT_TRUE(window.Start());
    ASSERT_TRUE(ConnectWhenListening(port, std::chrono::seconds(60)).valid()) << AllLogs(station);

    // Config -> Passwords (Ctrl+W): the table's first row, its password cell edited by Return,
    // the new text typed and taken by Return.
    display.Keys(window.Main, {"ctrl+w"});
    const std::string dialog = display.WaitForWindow("^Node Passwords$");
    ASSERT_FALSE(dialog.empty()) << "the passwords dialog did not show";
    display.Keys(dialog, {"Right", "Return", "ctrl+a"});
    display.Type(dialog, "changed");
    display.Keys(dialog, {"Return"});
    // OK is clicked: the table keeps Return and Tab for its cells. It is the first of the three
    // buttons at the dialog's bottom right.
    display.ClickOk(dialog);
    ASSERT_TRUE(display.WaitWindowGone("^Node Passwords$"));

    TBinkdNode binkd(station.Scratch("binkd"), "changed", port);
    binkd.Flow({station.Scratch("from-binkd.bin")});
    auto call = binkd.Call();
    EXPECT_TRUE(call->WaitExit(std::chrono::seconds(90))) << binkd.Log();
    EXPECT_TRUE(
        WaitUntil([&] { return DirHolds(station.Home() + "/insec", fromBinkd); }, std::chrono::seconds(30)))
        << AllLogs(station) << binkd.Log();

    window.ExitByMenu();
}
