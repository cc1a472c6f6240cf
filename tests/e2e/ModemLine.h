#pragma once
// The station's dial-up line on a simulated modem: the first line of the defaults, opened at
// start on COM1, whose device and modem lines are the simulator's.

#include <string>

#include "config/records/CfgContainer.h"
#include "tests/e2e/Station.h"
#include "tests/support/modem/ModemSim.h"

inline constexpr const char* ModemLineName = "Line 1";
inline constexpr const char* ModemLineLog = "line1.log";

inline void OpenModemLineAtStart(TCfgContainer& cfg) {
    auto* line = cfg.Lines->At<TLineRec>(0);
    line->FName = ModemLineName;
    line->LogFName = ModemLineLog;
    cfg.Ports->At<TPortRec>(0)->PortIndex = 0;
    cfg.Startup->LineIds = {line->Id};
}

inline void PutComPortOnModem(TStation& station, const TModemSim& sim) {
    station.SetRegistry("COM1", sim.SlavePath());
    station.SetRegistry("COM1Lines", sim.LinesPath());
}

// The power-on profile of a modem that answers by itself at the first ring (S0=1): with no
// event giving a number of rings, the line leaves the answer to its modem.
inline constexpr const char* AutoAnswer = "modem\n  register 0 1\n  ring-interval 500ms\n";

// A scenario text that must parse: a test's own text never fails to.
TModemScenario ModemScenarioOf(const std::string& text);
