// Config -> Events once through its menu key: the atom "Accept Nodes Only Pwd-Prot" added to a
// permanent event linked to the TCP/IP daemon refuses binkd's next call without a password, the
// one before it having come through.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/records/EventRecs.h"
#include "config/records/MiscRecs.h"
#include "tests/e2e/DaemonStation.h"
#include "tests/e2e/PeerFiles.h"
#include "tests/e2e/window/WindowStation.h"
#include "tests/support/Holds.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/WaitFor.h"
#include "tests/tools/BinkdNode.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* Refusal =
    "Incoming non-password sessions are forbidden by atom \"Accept Nodes Only Pwd-Prot\"";

// One call of binkd offering a file of that content; true when it came into the inbound.
bool CallDelivers(TStation& station, TBinkdNode& binkd, const std::string& name, const std::string& content) {
    std::ofstream(station.Scratch(name), std::ios::binary) << content;
    binkd.Flow({station.Scratch(name)});
    auto call = binkd.Call();
    EXPECT_TRUE(call->WaitExit(std::chrono::seconds(90))) << binkd.Log();
    return WaitUntil([&] { return DirHolds(station.Home() + "/in", content); }, std::chrono::seconds(5));
}

} // namespace

TEST(WindowEventAtom, AnAtomAddedToTheDaemonsEventRefusesTheNextCallWithoutAPassword) {
    SKIP_WITHOUT_WINDOW_TOOLS();
    if (!BinkdInstalled()) GTEST_SKIP() << "binkd (package binkd) is not installed";
    TWindowStation window;
    TStation& station = window.Station;
    TXDisplay& display = window.Display;
    const uint16_t port = FreeTcpPort();
    for (const char* sub : {"out", "in", "insec", "intmp"})
        fs::create_directories(fs::path(station.Home()) / sub);
    // The daemon with no password for binkd's node, and the event linked to it with no atom yet.
    station.Configure([&](TCfgContainer& cfg) {
        ConfigureBinkpDaemon(cfg, port, "unused");
        cfg.Passwords->FreeAll();
        auto event = std::make_unique<TEventContainer>();
        event->FName = "Guard";
        event->Permanent = true;
        event->Id = cfg.Events->NewId();
        cfg.IpEvtIds->Ids = {event->Id};
        cfg.Events->Add(std::move(event));
    });
    ASSERT_TRUE(window.Start());
    ASSERT_TRUE(ConnectWhenListening(port, std::chrono::seconds(60)).valid()) << AllLogs(station);
    TBinkdNode binkd(station.Scratch("binkd"), "-", port);
    ASSERT_TRUE(CallDelivers(station, binkd, "before.bin", std::string(20000, 'a') + "end\n"))
        << AllLogs(station) << binkd.Log();

    // Config -> Events (Ctrl+V) opens on the list with the event; Ctrl+E edits it, its Add
    // button by its key asks for the atom, whose type is picked by typing its name in the list of
    // types; OK by Return in each dialog.
    display.Keys(window.Main, {"ctrl+v"});
    const std::string events = display.WaitForWindow("^Events Configuration$");
    ASSERT_FALSE(events.empty()) << "the events dialog did not show";
    display.Keys(events, {"ctrl+e"});
    const std::string event = display.WaitForWindow("^Edit Event$");
    ASSERT_FALSE(event.empty()) << "the event's dialog did not show";
    display.Keys(event, {"alt+a"});
    const std::string atom = display.WaitForWindow("^Edit Event Atom$");
    ASSERT_FALSE(atom.empty()) << "the atom's dialog did not show";
    // The list of types is opened first: a blank typed to the closed box would open it.
    display.Keys(atom, {"alt+Down"});
    display.Type(atom, "Accept Nodes Only P");
    display.Keys(atom, {"Return", "Return"});
    ASSERT_TRUE(display.WaitWindowGone("^Edit Event Atom$"));
    display.Keys(event, {"Return"});
    ASSERT_TRUE(display.WaitWindowGone("^Edit Event$"));
    display.Keys(events, {"Return"});
    ASSERT_TRUE(display.WaitWindowGone("^Events Configuration$"));

    EXPECT_FALSE(CallDelivers(station, binkd, "after.bin", std::string(20000, 'b') + "end\n"));
    EXPECT_TRUE(Holds(IpLineLogs(station), Refusal)) << AllLogs(station) << binkd.Log();

    window.ExitByMenu();
}
