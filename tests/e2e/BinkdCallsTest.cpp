// binkd calls the station's TCP/IP daemon: with the session password (taken by CRAM-MD5, which
// binkd answers whenever the daemon offers its challenge) the files go both ways, the one from
// binkd into the secure inbound; with a wrong password the session is refused and nothing moves.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/records/NodeRecs.h"
#include "tests/e2e/DaemonStation.h"
#include "tests/e2e/PeerFiles.h"
#include "tests/e2e/Station.h"
#include "tests/support/Holds.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/WaitFor.h"
#include "tests/tools/BinkdNode.h"

namespace fs = std::filesystem;

namespace {

struct TBinkdCallCase {
    const char* What;
    const char* BinkdPassword;
    bool Delivered;
};

} // namespace

TEST(BinkdCalls, BinkdCallsTheDaemonWithItsPasswordOrAWrongOne) {
    if (!BinkdInstalled()) GTEST_SKIP() << "binkd (package binkd) is not installed";
    const TBinkdCallCase cases[] = {{"its password", "secret", true}, {"a wrong password", "wrong", false}};
    for (const TBinkdCallCase& c : cases) {
        SCOPED_TRACE(c.What);
        TStation station;
        const uint16_t port = FreeTcpPort();
        const std::string fromBinkd = std::string(25000, 'b') + "end\n",
                          toBinkd = std::string(30000, 'k') + "end\n";
        std::ofstream(station.Scratch("from-binkd.bin"), std::ios::binary) << fromBinkd;
        std::ofstream(station.Scratch("to-binkd.bin"), std::ios::binary) << toBinkd;
        for (const char* sub : {"out", "in", "insec"}) fs::create_directories(fs::path(station.Home()) / sub);
        // 2:5020/1, binkd, in the default zone's outbound.
        const std::string flow = station.Home() + "/out/139c0001.flo";
        std::ofstream(flow, std::ios::binary) << station.Scratch("to-binkd.bin") << "\r\n";
        station.Configure([&](TCfgContainer& cfg) { ConfigureBinkpDaemon(cfg, port, "secret"); });
        TBinkdNode binkd(station.Scratch("binkd"), c.BinkdPassword, port);
        binkd.Flow({station.Scratch("from-binkd.bin")});
        ASSERT_TRUE(station.Start());
        ASSERT_TRUE(ConnectWhenListening(port, std::chrono::seconds(30)).valid())
            << station.LogText("ipdaemon.log");

        auto call = binkd.Call();
        EXPECT_TRUE(call->WaitExit(std::chrono::seconds(60))) << binkd.Log();
        if (c.Delivered) {
            EXPECT_TRUE(WaitUntil([&] { return DirHolds(station.Home() + "/insec", fromBinkd); }))
                << station.LogText("ipdaemon.log") << binkd.Log();
            EXPECT_TRUE(DirHolds(binkd.Inbound, toBinkd)) << binkd.Log();
            EXPECT_TRUE(WaitUntil([&] { return !fs::exists(flow); })) << station.LogText("ipdaemon.log");
            EXPECT_TRUE(Holds(binkd.Log(), "MD5")) << binkd.Log();
        } else {
            EXPECT_TRUE(DirectoryFiles(station.Home() + "/insec").empty());
            EXPECT_TRUE(DirectoryFiles(station.Home() + "/in").empty());
            EXPECT_TRUE(DirectoryFiles(binkd.Inbound).empty()) << binkd.Log();
            EXPECT_TRUE(DirectoryFiles(binkd.Root + "/inb-ns").empty()) << binkd.Log();
            EXPECT_TRUE(fs::exists(flow));
            EXPECT_FALSE(binkd.FlowEmpty());
        }
        station.Stop();
    }
}

// A node that must have CRAM-MD5 (the CRAM flag of its TCP/IP override, here by its own address)
// calling with binkd's "-m", which ignores our challenge and sends its password in clear: the
// session is refused with its reason in the log and nothing moves.
TEST(BinkdCalls, APlainPasswordOfANodeThatMustHaveCramIsRefused) {
    if (!BinkdInstalled()) GTEST_SKIP() << "binkd (package binkd) is not installed";
    TStation station;
    const uint16_t port = FreeTcpPort();
    const std::string fromBinkd = std::string(25000, 'c') + "end\n";
    std::ofstream(station.Scratch("from-binkd.bin"), std::ios::binary) << fromBinkd;
    for (const char* sub : {"out", "in", "insec"}) fs::create_directories(fs::path(station.Home()) / sub);
    station.Configure([&](TCfgContainer& cfg) {
        ConfigureBinkpDaemon(cfg, port, "secret");
        auto ovr = std::make_unique<TNodeOvr>();
        ovr->Addr = TFidoAddress{2, 5020, 1, 0};
        ovr->Ovr = "2:5020/1,CRAM";
        cfg.IPNodeOvrs->Add(std::move(ovr));
    });
    TBinkdNode binkd(station.Scratch("binkd"), "secret", port);
    binkd.Flow({station.Scratch("from-binkd.bin")});
    ASSERT_TRUE(station.Start());
    ASSERT_TRUE(ConnectWhenListening(port, std::chrono::seconds(30)).valid())
        << station.LogText("ipdaemon.log");

    auto call = binkd.Call({"-m"});
    EXPECT_TRUE(call->WaitExit(std::chrono::seconds(60))) << binkd.Log();
    EXPECT_TRUE(WaitUntil([&] { return Holds(IpLineLogs(station), "CRAM-MD5 authentication required"); }))
        << AllLogs(station) << binkd.Log();
    EXPECT_TRUE(Holds(IpLineLogs(station), "Node 2:5020/1 requires CRAM-MD5")) << IpLineLogs(station);
    EXPECT_TRUE(Holds(binkd.Log(), "CRAM-MD5 authentication required")) << binkd.Log();
    EXPECT_TRUE(DirectoryFiles(station.Home() + "/insec").empty());
    EXPECT_TRUE(DirectoryFiles(station.Home() + "/in").empty());
    EXPECT_FALSE(binkd.FlowEmpty());
    station.Stop();
}
