#pragma once
// Nodelist texts written into a temporary directory, compiled into a nodelist.bin there, and the
// nodelist access pointed at it; the globals of the nodelist access reset before and after.

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/nodelist/AdvNodeLookup.h"
#include "config/nodelist/NdlCompilation.h"
#include "config/nodelist/NodeLookup.h"
#include "tests/support/TempDir.h"

class NodelistTest : public ::testing::Test {
protected:
    NodelistTest() { Reset(); }
    ~NodelistTest() override {
        Reset();
        SetNodelistFile("");
        SetNodelistLogger({});
    }

    void Reset() {
        DoneNdlUtil();
        IpDaemonActive = false;
        SetNodelistFile(Index());
        SetNodelistLogger([this](const std::string& line) { Logged.push_back(line); });
        InitNdlUtil();
    }

    std::string Index() const { return Temp / "nodelist.bin"; }

    std::string WriteFile(const std::string& name, const std::string& text) const {
        const std::string path = Temp / name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        return path;
    }

    // Compiles the files as they are, in order; true when nodelist.bin was replaced.
    bool Compile(const std::vector<std::string>& files, int32_t defaultZone = 2) {
        TCompileJob job;
        job.Files = files;
        job.DefaultZone = defaultZone;
        job.OutFile = Index();
        TNdlCompilation compilation(job);
        const std::atomic<bool> stop{false};
        const bool ok = compilation.Run(stop);
        LastProgress = compilation.Progress();
        // The next look-up opens the new file.
        FreeNodeController();
        return ok;
    }

    static TFidoAddress Addr(const std::string& text) {
        auto addr = ParseFidoAddr(text);
        EXPECT_TRUE(addr) << text;
        return addr.value_or(TFidoAddress{});
    }

    static std::vector<uint8_t> ReadBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    TempDir Temp;
    std::vector<std::string> Logged;
    TCompileProgress LastProgress;
};
