#pragma once
// What the targets of the stored configuration files share: the configuration directories in
// the scratch directory, set up once, and whole-file reads and writes there.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "config/store/CfgStore.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/ScratchDir.h"

inline void InitScratchConfig() {
    TCfgDirs dirs;
    dirs.Home = ScratchDir().string();
    dirs.Config = ScratchDir().string();
    FuzzCheck(InitConfigDirs(dirs), "the scratch configuration directory");
}

inline void WriteScratchFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline std::string ReadScratchFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
