// The station of the idle dial-up line benchmark (bench/idleline.py): writes config.bin into HOME
// through the configuration library, as the program makes it on a first run, with its first
// dial-up line opened at start on COM1 and logging to LOG, and puts COM1 on a simulated modem:
// its device DEVICE and the side channel of its modem lines LINES (the registry values COM1 and
// COM1Lines).
//
//     bench_LineStation HOME DEVICE LINES LOG
//
// The registry store is the one of the environment (KELVO_REGISTRY), as for the program itself.

#include <cstdio>
#include <string>

#include "config/ini/RegSwitches.h"
#include "config/records/CfgLock.h"
#include "config/records/DialupRecs.h"
#include "config/records/MiscRecs.h"
#include "config/store/CfgStore.h"
#include "config/store/CfgUi.h"
#include "core/io/Registry.h"

namespace {

bool PutComPortOnModem(const std::string& device, const std::string& lines) {
    THklmKey key = CreateHklmKey(std::string(RegSwitchesKey));
    const bool written = RegWriteStr(key, "COM1", device) && RegWriteStr(key, "COM1Lines", lines);
    CloseHklmKey(key);
    return written;
}

bool WriteStation(const std::string& home, const std::string& log) {
    TCfgDirs dirs;
    dirs.Home = home;
    dirs.Config = home;
    if (!InitConfigDirs(dirs)) return false;
    SetCfgUi({.AskMasterPassword = {}, .RunStartWizard = [] {}});
    if (!LoadConfig()) return false;
    {
        TCfgLock lock;
        TCfgContainer& cfg = Cfg();
        auto* line = cfg.Lines->At<TLineRec>(0);
        line->LogFName = log;
        cfg.Ports->At<TPortRec>(0)->PortIndex = 0;
        cfg.Startup->LineIds = {line->Id};
    }
    const bool saved = SaveConfig();
    DoneConfig();
    SetCfgUi({});
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_LineStation HOME DEVICE LINES LOG\n");
        return 2;
    }
    if (!PutComPortOnModem(argv[2], argv[3])) {
        std::fprintf(stderr, "cannot write the registry\n");
        return 1;
    }
    return WriteStation(argv[1], argv[4]) ? 0 : 1;
}
