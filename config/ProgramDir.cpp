/*
 * Finds the program's directory through the /proc/self/exe link; a failed read gives "./", the
 * working directory.
 */
#include "config/ProgramDir.h"

#include <filesystem>

std::string ProgramDirectory() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "./";
    std::string dir = exe.parent_path().string();
    return dir.ends_with('/') ? dir : dir + "/";
}
