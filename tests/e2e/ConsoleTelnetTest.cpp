// A caller on the daemon's telnet port types the console password into the handshake and gets
// the remote console of the running program: its commands answer, a flag it asks for appears in
// the flags directory, and exit closes the connection.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/records/DaemonRecs.h"
#include "config/records/MiscRecs.h"
#include "tests/e2e/Station.h"
#include "tests/support/Holds.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/tools/BinkdNode.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct TConsoleExchange {
    const char* Input;
    const char* Reply;
};

} // namespace

TEST(ConsoleTelnet, TelnetCallerTypesThePasswordAndCommandsTheConsole) {
    TStation station;
    const uint16_t port = FreeTcpPort();
    station.Configure([&](TCfgContainer& cfg) {
        cfg.Startup->Flags |= StartupRunDaemon;
        cfg.IPData->Data->SetFromArray(
            {"E2E Station", "2:5020/2", "Sysop", "Loopback", "-Unpublished-", "BINKP"});
        cfg.IPData->Ports->SetFromArray({"", std::to_string(port), ""});
    });
    std::ofstream(station.Scratch("mailer.ini"), std::ios::app) << "[Remote]\r\nPassword=sesame\r\n";
    ASSERT_TRUE(station.Start());
    plat::UniqueFd caller = ConnectWhenListening(port, 30s);
    ASSERT_TRUE(caller.valid()) << station.LogText("ipdaemon.log");

    std::string seen = ReadUntilHolds(caller.get(), "**EMSI_REQA77E");
    ASSERT_TRUE(Holds(seen, "**EMSI_REQA77E")) << seen;
    ASSERT_TRUE(SendAllBytes(caller.get(), "line noise sesame\r"));
    seen = ReadUntilHolds(caller.get(), "type help to get help...\n\r>");
    ASSERT_TRUE(Holds(seen, "remote console started...")) << seen;

    const TConsoleExchange exchanges[] = {
        {"help\r", "\n\rflag <flagname> - create flag"},
        {"info\r", "\n\rOpen Lines: 1\n\r----------------------------------------\n\r1)"},
        {"lstpol\r", "\n\rAddress            | Paused |Busy|N.carrier|Fail| Type"},
        {"flag e2e.flg\r", "flag created\n\r>"},
        {"answer 9\r", "error while accessing line number 9"},
        {"frobnicate\r", "unknown command frobnicate"},
    };
    for (const TConsoleExchange& e : exchanges) {
        SCOPED_TRACE(e.Input);
        ASSERT_TRUE(SendAllBytes(caller.get(), e.Input));
        seen = ReadUntilHolds(caller.get(), e.Reply);
        EXPECT_TRUE(Holds(seen, e.Reply)) << seen;
        // Each command ends with the prompt; the next one starts on a quiet line.
        if (!Holds(seen, "\n\r>")) seen += ReadUntilHolds(caller.get(), "\n\r>");
        EXPECT_TRUE(Holds(seen, "\n\r>")) << seen;
    }
    EXPECT_TRUE(fs::exists(station.Flags("e2e.flg")));

    ASSERT_TRUE(SendAllBytes(caller.get(), "exit\r"));
    EXPECT_TRUE(ClosedWithin(caller.get(), 30000));
    station.Stop();
}
