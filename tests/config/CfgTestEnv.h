/*
 * Gives each configuration test its own directories and puts the global configuration state back
 * around it. The constructor only names the directories; a test calls Init for a container, or
 * Reload to read the file into a new one, and uses the static helpers to compare stored bytes and
 * file modes.
 */
#pragma once
// A configuration in a temporary directory for one test: the global container made as at
// start-up, the dialogs' hooks and answers cleared before and after.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/store/CfgStore.h"
#include "config/store/CfgUi.h"
#include "config/wizard/StartWizData.h"
#include "core/io/MemStreams.h"
#include "tests/support/TempDir.h"

class CfgTest : public ::testing::Test {
protected:
    CfgTest() {
        Reset();
        Dirs.Home = Temp.Path().string();
        Dirs.Config = (Temp.Path() / "cfg").string();
    }
    // The body runs before the members are destroyed, so the container is released while the
    // temporary directory still exists.
    ~CfgTest() override { Reset(); }

    static void Reset() {
        DoneConfig();
        SetCfgUi({});
        StartWizAnswers.reset();
        CfgSaveAtExit = false;
        SetHistory(nullptr);
    }

    void Init() { ASSERT_TRUE(InitConfigDirs(Dirs)); }
    // A fresh container, loaded from the file.
    void Reload() {
        DoneConfig();
        Init();
        ASSERT_TRUE(LoadConfig());
    }

    std::string ConfigFile() const { return Dirs.Config + "/config.bin"; }

    static std::vector<uint8_t> PlainForm(const TCfgContainer& cfg) {
        TxMemoryStream s;
        cfg.StorePlain(s);
        return {s.Bytes().begin(), s.Bytes().end()};
    }

    // A file that cannot be opened gives an empty result, just like an empty file.
    static std::vector<uint8_t> ReadBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Permission bits only: a regular file's 0100600 becomes 0600. A failed stat gives 0.
    static unsigned ModeOf(const std::string& path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return 0;
        return st.st_mode & 0777;
    }

    TempDir Temp;
    TCfgDirs Dirs;
};
