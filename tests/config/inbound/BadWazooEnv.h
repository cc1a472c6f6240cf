/*
 * Gives each test its own inbound settings and puts the shared ones back afterwards. A snapshot is
 * taken at construction, SetUp then overwrites the settings the tests depend on, and the
 * destructor restores the snapshot. The static helpers let a test plant a list or data file and
 * read the result.
 */
#pragma once
// A configuration in a temporary directory with the inbound paths under it, the registry store
// of the test and the partial-receive list closed before and after.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "config/inbound/BadWazoo.h"
#include "config/ini/MemVorIni.h"
#include "tests/config/CfgTestEnv.h"
#include "tests/support/ScopedEnv.h"

class BadWazooTest : public CfgTest {
protected:
    BadWazooTest() : registry_("KELVO_REGISTRY", Temp / "registry.ini"), saved_(MemVorIni()) {}
    ~BadWazooTest() override {
        (void)CloseBWZLog();
        // The restore follows the close, so the list is closed while the settings still name this
        // test's directories.
        UpdateMemVorIni([this](TMemVorIni& v) { v = *saved_; });
    }

    void SetUp() override {
        Init();
        UpdateMemVorIni([](TMemVorIni& v) {
            v.TempInbound = "tmpin";
            v.Inbound = "in";
            v.SecureInbound = "secin";
            v.MaxBWZAge = 3;
            v.UseOEM = false;
        });
        std::filesystem::create_directories(TempInbound());
    }

    std::string TempInbound() const { return Temp / "tmpin"; }
    std::string ListFile() const { return Temp / "badwazoo.lst"; }
    std::string DataFile(const TBWZRec& rec) const { return BWZDataFileName(rec); }

    // Binary mode keeps CR LF pairs as given, so list text can be compared byte for byte.
    static void WriteText(const std::string& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    static std::string ReadText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    ScopedEnv registry_;
    std::shared_ptr<const TMemVorIni> saved_;
};
