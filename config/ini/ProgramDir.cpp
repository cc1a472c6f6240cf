/*
 * Falls back to the current directory when the platform names no executable directory.
 */
#include "config/ini/ProgramDir.h"

#include "platform/SystemInfo.h"

std::string ProgramDirectory() {
    std::string dir = plat::ExecutableDir();
    if (dir.empty()) return "./";
    return dir.ends_with('/') ? dir : dir + "/";
}
