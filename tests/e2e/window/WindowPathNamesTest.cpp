// Config -> Path Names once through its menu key: the secure inbound changed there is where the
// file of the next session lands, the old inbound staying empty.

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

TEST(WindowPathNames, TheFileOfTheNextSessionLandsInTheNewSecureInbound) {
    SKIP_WITHOUT_WINDOW_TOOLS();
    if (!BinkdInstalled()) GTEST_SKIP() << "binkd (package binkd) is not installed";
    TWindowStation window;
    TStation& station = window.Station;
    TXDisplay& display = window.Display;
    const uint16_t port = FreeTcpPort();
    const std::string fromBinkd = std::string(50000, 'i') + "end\n";
    std::ofstream(station.Scratch("from-binkd.bin"), std::ios::binary) << fromBinkd;
    const std::string newInbound = station.Home() + "/secure-new";
    for (const char* sub : {"out", "in", "insec", "intmp", "secure-new"})
        fs::create_directories(fs::path(station.Home()) / sub);
    station.Configure([&](TCfgContainer& cfg) { ConfigureBinkpDaemon(cfg, port, "secret"); });
    ASSERT_TRUE(window.Start());
    ASSERT_TRUE(ConnectWhenListening(port, std::chrono::seconds(60)).valid()) << AllLogs(station);

    // Config -> Path Names (Ctrl+P): the grid opens on the home directory's row; two rows down is
    // the secure inbound, its cell edited by Return, the new path typed and taken by Return.
    display.Keys(window.Main, {"ctrl+p"});
    const std::string dialog = display.WaitForWindow("^Path Names$");
    ASSERT_FALSE(dialog.empty()) << "the path names dialog did not show";
    display.Keys(dialog, {"Down", "Down", "Return", "ctrl+a"});
    display.Type(dialog, newInbound);
    display.Keys(dialog, {"Return"});
    // OK is clicked: the grid keeps Return for its cells.
    display.ClickOk(dialog);
    ASSERT_TRUE(display.WaitWindowGone("^Path Names$"));

    TBinkdNode binkd(station.Scratch("binkd"), "secret", port);
    binkd.Flow({station.Scratch("from-binkd.bin")});
    auto call = binkd.Call();
    EXPECT_TRUE(call->WaitExit(std::chrono::seconds(90))) << binkd.Log();
    EXPECT_TRUE(WaitUntil([&] { return DirHolds(newInbound, fromBinkd); }, std::chrono::seconds(30)))
        << AllLogs(station) << binkd.Log();
    EXPECT_TRUE(DirectoryFiles(station.Home() + "/insec").empty());

    window.ExitByMenu();
}
