// The mailer.ini layer over any file text: loading never fails, and the settings saved back into
// that text load again as the same settings.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "config/ini/MemVorIni.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/ScratchDir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string path = (ScratchDir() / "mailer.ini").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;

    TVorIni ini(path);
    std::string error;
    FuzzCheck(ini.Refresh(error), "the file reads");
    TMemVorIni loaded;
    (void)LoadMemVorIni(ini, loaded, true);
    TMemVorIni again = loaded;
    FuzzCheck(LoadMemVorIni(ini, again, false).size() == 1, "a reload of the same text only repaints");

    FuzzCheck(SaveMemVorIni(ini, loaded, error), "the settings save");
    TVorIni saved(path);
    FuzzCheck(saved.Refresh(error), "the saved file reads");
    TMemVorIni reloaded;
    (void)LoadMemVorIni(saved, reloaded, true);
    FuzzCheck(reloaded == loaded, "the saved settings load as they were");
    return 0;
}
