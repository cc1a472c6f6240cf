// The node password typed into Config -> Passwords of the running program (its dialog answered
// by the ui driver) is the one the daemon checks: binkd calling with it gets a CRAM-MD5 session
// and its file through; with another one it is refused and nothing moves.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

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

bool FileHolds(const std::string& path, const std::string& text) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return bytes.find(text) != std::string::npos;
}

} // namespace

TEST(PasswordDialogCalls, BinkdCallsWithThePasswordGivenInTheDialogOrAnother) {
    if (!BinkdInstalled()) GTEST_SKIP() << "binkd (package binkd) is not installed";
    struct Case {
        const char* what;
        const char* binkdPassword;
        bool delivered;
    };
    const Case cases[] = {{"the password given", "typed-secret", true}, {"another one", "wrong", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TStation station;
        const uint16_t port = FreeTcpPort();
        const std::string fromBinkd = std::string(20000, 'p') + "end\n";
        std::ofstream(station.Scratch("from-binkd.bin"), std::ios::binary) << fromBinkd;
        for (const char* sub : {"out", "in", "insec"}) fs::create_directories(fs::path(station.Home()) / sub);
        // The daemon of the defaults, without any password until the dialog gives one.
        station.Configure([&](TCfgContainer& cfg) {
            ConfigureBinkpDaemon(cfg, port, "unused");
            cfg.Passwords->FreeAll();
        });
        std::ofstream(station.Scratch("script.txt")) << "MailerForm trigger mcPasswords\n"
                                                        "PwdForm cell gPasswords 0 0 2:5020/1\n"
                                                        "PwdForm cell gPasswords 0 1 typed-secret\n"
                                                        "PwdForm click bOK\n";
        station.SetEnv("KELVO_UI_SCRIPT", station.Scratch("script.txt"));
        station.UseProgram(KELVO_UI_DRIVER_PROBE);
        TBinkdNode binkd(station.Scratch("binkd"), c.binkdPassword, port);
        binkd.Flow({station.Scratch("from-binkd.bin")});
        ASSERT_TRUE(station.Start());
        // The dialog saved the password (config.bin is plain here).
        ASSERT_TRUE(WaitUntil([&] { return FileHolds(station.Home() + "/config.bin", "typed-secret"); },
                              std::chrono::seconds(30)));
        ASSERT_TRUE(ConnectWhenListening(port, std::chrono::seconds(30)).valid())
            << station.LogText("ipdaemon.log");

        auto call = binkd.Call();
        EXPECT_TRUE(call->WaitExit(std::chrono::seconds(60))) << binkd.Log();
        if (c.delivered) {
            EXPECT_TRUE(WaitUntil([&] {
                const auto files = DirectoryFiles(station.Home() + "/insec");
                return std::any_of(files.begin(), files.end(),
                                   [&](const auto& f) { return f.second == fromBinkd; });
            })) << station.LogText("ipdaemon.log")
                << binkd.Log();
            EXPECT_TRUE(Holds(binkd.Log(), "MD5")) << binkd.Log();
        } else {
            EXPECT_TRUE(DirectoryFiles(station.Home() + "/insec").empty());
            EXPECT_TRUE(DirectoryFiles(station.Home() + "/in").empty());
            EXPECT_FALSE(binkd.FlowEmpty());
        }
        station.Stop();
    }
}
