// The TCP/IP daemon set up in the window of the running program: Config -> TCP/IP Daemon gets a
// new BinkP port and the station's address; once the daemon has been restarted by its flags it
// listens on the new port, and binkd calling there with the node's password has a CRAM-MD5
// session that delivers its file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/records/CfgContainer.h"
#include "config/store/CfgStore.h"
#include "config/store/CfgUi.h"
#include "tests/e2e/DaemonStation.h"
#include "tests/e2e/PeerFiles.h"
#include "tests/e2e/Station.h"
#include "tests/support/Holds.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/WaitFor.h"
#include "tests/tools/BinkdNode.h"

namespace fs = std::filesystem;

namespace {

bool Listening(uint16_t port) {
    return ConnectWhenListening(port, std::chrono::milliseconds(200)).valid();
}

// The BinkP ports that the station's config.bin holds now; empty while it cannot be read.
std::string SavedBinkpPorts(const TStation& station) {
    TCfgDirs dirs;
    dirs.Home = station.Home();
    dirs.Config = station.Home();
    std::string ports;
    SetCfgUi({.AskMasterPassword = {}, .RunStartWizard = [] {}});
    if (InitConfigDirs(dirs) && LoadConfig()) {
        TCfgLock lock;
        if (Cfg().IPData && Cfg().IPData->Ports->Count() > 2) ports = Cfg().IPData->Ports->StringAt(2);
    }
    DoneConfig();
    SetCfgUi({});
    return ports;
}

} // namespace

#ifdef KELVO_UI_DRIVER_PROBE
TEST(DaemonDialog, ThePortAndAddressSetInTheDialogServeBinkdWithCramMd5AfterARestart) {
    if (!BinkdInstalled()) GTEST_SKIP() << "binkd (package binkd) is not installed";
    TStation station;
    const uint16_t oldPort = FreeTcpPort();
    uint16_t newPort = FreeTcpPort();
    while (newPort == oldPort) newPort = FreeTcpPort();
    for (const char* sub : {"out", "in", "insec"}) fs::create_directories(fs::path(station.Home()) / sub);
    station.Configure([&](TCfgContainer& cfg) {
        ConfigureBinkpDaemon(cfg, oldPort, "secret");
        // binkd knows this station as 2:5020/2: the dialog gives that address.
        cfg.IPData->Data->SetStringAt(1, "2:5020/99");
    });
    std::ofstream(station.Scratch("mailer.ini"), std::ios::app) << "[Main]\r\nFlagsCheckPeriod=1\r\n";
    std::ofstream(station.Scratch("script.txt")) << "MailerForm trigger mcDaemon\n"
                                                 << "IPcfgForm gridcell gdPorts 1 3 " << newPort << "\n"
                                                 << "IPcfgForm gridcell gdStation 1 2 2:5020/2\n"
                                                 << "IPcfgForm click bOK\n";
    station.SetEnv("KELVO_UI_SCRIPT", station.Scratch("script.txt"));
    station.UseProgram(KELVO_UI_DRIVER_PROBE);
    station.CaptureStderr();

    ASSERT_TRUE(station.Start());
    ASSERT_TRUE(ConnectWhenListening(oldPort, std::chrono::seconds(30)).valid())
        << station.LogText("ipdaemon.log") << station.StderrText();
    // OK saved the dialog's settings; the daemon keeps its port until it starts again.
    ASSERT_TRUE(WaitUntil([&] { return SavedBinkpPorts(station) == std::to_string(newPort); }))
        << station.StderrText();
    EXPECT_TRUE(Listening(oldPort));
    std::ofstream(station.Flags("close.ip")).flush();
    ASSERT_TRUE(WaitUntil([&] { return !Listening(oldPort); })) << station.LogText("ipdaemon.log");
    std::ofstream(station.Flags("open.ip")).flush();
    ASSERT_TRUE(ConnectWhenListening(newPort, std::chrono::seconds(30)).valid())
        << station.LogText("ipdaemon.log");
    EXPECT_FALSE(Listening(oldPort));

    const std::string fromBinkd = std::string(20000, 'b') + "end\n";
    std::ofstream(station.Scratch("from-binkd.bin"), std::ios::binary) << fromBinkd;
    TBinkdNode binkd(station.Scratch("binkd"), "secret", newPort);
    binkd.Flow({station.Scratch("from-binkd.bin")});
    auto call = binkd.Call();
    EXPECT_TRUE(call->WaitExit(std::chrono::seconds(60))) << binkd.Log();
    EXPECT_TRUE(WaitUntil([&] { return DirHolds(station.Home() + "/insec", fromBinkd); }))
        << station.LogText("ipdaemon.log") << binkd.Log();
    EXPECT_TRUE(Holds(binkd.Log(), "MD5")) << binkd.Log();
    station.Stop();
}
#endif
