/*
 * Both functions create the file through the platform layer; MakeTempFileName keeps just the name
 * and lets the file object go.
 */
#include "core/io/TempFiles.h"

#include "platform/SecureTempFile.h"

std::string MakeTempFileName(std::string_view dir, std::string_view prefix) {
    std::string name;
    if (!CreateTempFile(dir, prefix, name)) return {};
    return name;
}

plat::File CreateTempFile(std::string_view dir, std::string_view prefix, std::string& name) {
    return plat::CreateTempFile(std::string(dir), std::string(prefix), name);
}
