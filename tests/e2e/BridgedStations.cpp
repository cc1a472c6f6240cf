/*
 * Builds two stations on bridged simulated modems and brings them up in the order a call needs.
 * Both configurations are written first, then B starts and must have its modem initialised before
 * A starts, since A may dial at once. The tests put mail in place with the file helper, and on a
 * failure they print the combined logs and modem events.
 */
#include "tests/e2e/BridgedStations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/records/NodeRecs.h"
#include "tests/e2e/ModemLine.h"

namespace fs = std::filesystem;

namespace {

void SetStationAddress(TCfgContainer& cfg, const std::string& name, const std::string& address) {
    cfg.Stations->At<TStationRec>(0)->Data->SetFromArray(
        {name, address, "Sysop", "Loopback", "-Unpublished-", "CM,V34"});
}

std::string EventsOf(const TModemSim& sim) {
    std::string list;
    for (const std::string& e : sim.Events()) list += "  " + e + "\n";
    return list;
}

} // namespace

// Members are built in the order the header declares them: the stations first, as their scratch
// paths go to the modems, then the modems, then the bridge that refers to both. Destruction runs
// in reverse, so the bridge goes before its modems.
TBridgedStations::TBridgedStations(const std::string& callerModem, const std::string& answererModem)
    : SimA(std::make_unique<TModemSim>(ModemScenarioOf(callerModem), A.Scratch("modem.lines"))),
      SimB(std::make_unique<TModemSim>(ModemScenarioOf(answererModem), B.Scratch("modem.lines"))),
      Bridge(std::make_unique<TModemBridge>(*SimA, *SimB)) {
    PutComPortOnModem(A, *SimA);
    PutComPortOnModem(B, *SimB);
}

bool TBridgedStations::Start(const std::function<void(TCfgContainer&)>& callerEdit,
                             const std::function<void(TCfgContainer&)>& answererEdit) {
    B.Configure([&](TCfgContainer& cfg) {
        OpenModemLineAtStart(cfg);
        SetStationAddress(cfg, "Station B", AnswererAddress);
        if (answererEdit) answererEdit(cfg);
    });
    A.Configure([&](TCfgContainer& cfg) {
        OpenModemLineAtStart(cfg);
        SetStationAddress(cfg, "Station A", CallerAddress);
        auto ovr = std::make_unique<TNodeOvr>();
        ovr->Addr = ParseFidoAddr(AnswererAddress).value();
        // The phone number comes first and the flags follow; NONIAGARA is the one that keeps the
        // call to EMSI.
        ovr->Ovr = "7-095-555-1234,CM,NONIAGARA";
        cfg.DialupNodeOvrs->Add(std::move(ovr));
        // The edit comes last so that it can change anything set above; an empty function is
        // skipped because calling it would throw.
        if (callerEdit) callerEdit(cfg);
    });
    if (!B.Start()) return false;
    if (!B.WaitForLog(ModemLineLog, " OK\r\n")) {
        ADD_FAILURE() << "B's modem did not answer its initialisation\n" << Story();
        return false;
    }
    // True means only that A was started; the call itself is still to come, and the test has to
    // wait for it.
    return A.Start();
}

void TBridgedStations::Stop() {
    A.Stop();
    B.Stop();
}

std::string TBridgedStations::PutFile(TStation& station, const std::string& relative,
                                      const std::string& bytes) {
    const fs::path path = fs::path(station.Home()) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    // The full path is returned so that a test can write it into a flow list.
    return path.string();
}

std::string TBridgedStations::Story() const {
    return "--- A's line\n" + A.LogText(ModemLineLog) + "--- A's polls\n" + A.LogText("polls.log") +
           "--- A's modem\n" + EventsOf(*SimA) + "--- B's line\n" + B.LogText(ModemLineLog) +
           "--- B's modem\n" + EventsOf(*SimB);
}
