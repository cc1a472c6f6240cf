// history.bin through the real load path: any file loads (a damaged one as no history), and a
// loaded history saves to a file that loads and saves again to the same bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/CfgFiles.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InitScratchConfig();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name = HistoryFileName();
    WriteScratchFile(name, data, size);
    LoadHistory();
    if (!History()) return 0;
    SaveHistory();
    const std::string saved = ReadScratchFile(name);
    LoadHistory();
    FuzzCheck(History() != nullptr, "a saved history loads");
    SaveHistory();
    FuzzCheck(ReadScratchFile(name) == saved, "it saves again to the same bytes");
    return 0;
}
