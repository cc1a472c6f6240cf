// altcfg.bin through the real load path: any file loads or fails with EGlobalFailure, and a
// loaded one saves to a file that loads and saves again to the same bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/records/AltRecs.h"
#include "core/text/GlobalFail.h"
#include "tests/fuzz/CfgFiles.h"

namespace {

bool Load() {
    DoneAltConfig();
    TAltCfgDir dir;
    dir.Dir = ScratchDir().string();
    FuzzCheck(InitAltConfigDir(dir), "the scratch directory");
    try {
        LoadAltConfig();
        return true;
    } catch (const EGlobalFailure&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteScratchFile((ScratchDir() / "altcfg.bin").string(), data, size);
    if (!Load()) return 0;
    const std::string name = AltConfigFileName();
    FuzzCheck(SaveAltConfig(), "a loaded altcfg.bin saves");
    const std::string saved = ReadScratchFile(name);
    FuzzCheck(Load(), "a saved altcfg.bin loads");
    FuzzCheck(SaveAltConfig() && ReadScratchFile(name) == saved, "it saves again to the same bytes");
    DoneAltConfig();
    return 0;
}
