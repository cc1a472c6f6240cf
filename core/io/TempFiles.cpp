#include "core/io/TempFiles.h"

#include "core/io/Files.h"
#include "platform/SecureTempFile.h"

std::string MakeTempFileName(std::string_view dir, std::string_view prefix) {
    std::string name;
    plat::Handle h = plat::CreateTempFile(std::string(dir), std::string(prefix), name);
    if (h < 0) return {};
    CloseFileHandle(h);
    return name;
}

plat::Handle CreateTempFile(std::string_view dir, std::string_view prefix, std::string& name) {
    return plat::CreateTempFile(std::string(dir), std::string(prefix), name);
}
