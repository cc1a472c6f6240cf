#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/RegistryStore.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(RegistryStore, PathFromTheEnvironment) {
    {
        ScopedEnv own("KELVO_REGISTRY", "/x/own.ini");
        EXPECT_EQ(RegistryStorePath(), "/x/own.ini");
    }
    ScopedEnv own("KELVO_REGISTRY", std::nullopt);
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(RegistryStorePath(), "/cfg/kelvo/registry.ini");
    }
    ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(RegistryStorePath(), "/home/u/.config/kelvo/registry.ini");
}

TEST(RegistryStore, ValuesRoundTripThroughThePrivateFile) {
    TempDir dir;
    ScopedEnv own("KELVO_REGISTRY", dir / "sub/registry.ini");
    std::string awkward = std::string(" lead=ing \\ [x] \r\n\t\x01\xC4 tail ");
    EXPECT_FALSE(RegistryKeyExists("Software\\Kelvo"));
    EXPECT_EQ(RegistryRead("Software\\Kelvo", "HelpLng"), std::nullopt);
    ASSERT_TRUE(RegistryWrite("Software\\Kelvo", "HelpLng", std::string("eng")));
    ASSERT_TRUE(RegistryWrite("Software\\Kelvo\\Sub", "Odd=Name", awkward));
    ASSERT_TRUE(RegistryWrite("Software\\Kelvo", "Count", int32_t(-5)));
    ASSERT_TRUE(RegistryWrite("Software\\Kelvo", "[x", std::string("y]")));
    ASSERT_TRUE(RegistryWrite("Software\\Kelvo", ";c", std::string("")));
    EXPECT_FALSE(RegistryWrite("Bad]Key", "n", std::string("")));
    ASSERT_TRUE(RegistryWrite("Software\\Kelvo", "Max", int32_t(INT32_MAX)));
    ASSERT_TRUE(RegistryWrite("Software\\Kelvo", "helplng", std::string("rus"))); // same value, other case

    EXPECT_TRUE(RegistryKeyExists("SOFTWARE/kelvo/"));
    EXPECT_EQ(RegistryRead("software\\kelvo", "HELPLNG"), RegistryValue(std::string("rus")));
    EXPECT_EQ(RegistryRead("Software\\Kelvo\\Sub", "Odd=Name"), RegistryValue(awkward));
    EXPECT_EQ(RegistryRead("Software\\Kelvo", "Count"), RegistryValue(int32_t(-5)));
    EXPECT_EQ(RegistryRead("Software\\Kelvo", "Max"), RegistryValue(int32_t(INT32_MAX)));
    EXPECT_EQ(RegistryRead("Software\\Kelvo", "Missing"), std::nullopt);
    EXPECT_EQ(RegistryRead("Software\\Kelvo", "[x"), RegistryValue(std::string("y]")));
    EXPECT_EQ(RegistryRead("Software\\Kelvo", ";c"), RegistryValue(std::string("")));
    EXPECT_EQ(RegistryRead("Software\\Other", "Count"), std::nullopt);

    struct stat st {};
    ASSERT_EQ(::stat((dir / "sub/registry.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((dir / "sub").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Written through a temporary file that is renamed: nothing else is left in the directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "sub"), fs::directory_iterator()), 1);
}

TEST(RegistryStore, LinesItCannotReadAreKept) {
    TempDir dir;
    std::string path = dir / "registry.ini";
    ScopedEnv own("KELVO_REGISTRY", path);
    std::ofstream(path) << "; hand-edited\n[Software\\Kelvo]\nGood=int:1\nBroken=int:x\nno equals sign\n";
    EXPECT_EQ(RegistryRead("Software\\Kelvo", "Good"), RegistryValue(int32_t(1)));
    EXPECT_EQ(RegistryRead("Software\\Kelvo", "Broken"), std::nullopt);
    ASSERT_TRUE(RegistryWrite("Software\\Kelvo", "New", std::string("v")));
    std::string text = ReadAll(path);
    EXPECT_NE(text.find("; hand-edited\n"), std::string::npos);
    EXPECT_NE(text.find("Broken=int:x\n"), std::string::npos);
    EXPECT_NE(text.find("no equals sign\n"), std::string::npos);
    EXPECT_NE(text.find("New=str:v\n"), std::string::npos);
}

TEST(RegistryStore, AnUnreadableStoreIsNeverOverwritten) {
    TempDir dir;
    std::string path = dir / "registry.ini";
    ScopedEnv own("KELVO_REGISTRY", path);
    fs::create_directory(path); // cannot be read as a file
    EXPECT_FALSE(RegistryWrite("K", "N", int32_t(1)));
    EXPECT_TRUE(fs::is_directory(path));
}
