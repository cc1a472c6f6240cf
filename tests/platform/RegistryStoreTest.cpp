/*
 * Checks a registry kept as a text file, at two levels. RegistryRead, RegistryWrite and
 * RegistryKeyExists work on the file that RegistryStorePath names, while RegistryStore parses and
 * gives back text in memory. Tests that touch the disk first point KELVO_REGISTRY into a temporary
 * directory, so the user's own store is left alone. Values carry their type as an "int:" or "str:"
 * prefix, and what is unchanged or not understood has to come back byte for byte.
 */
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
    // The places are tried in the order KELVO_REGISTRY, XDG_CONFIG_HOME, HOME, so each earlier
    // variable has to be unset before the next one can decide the path.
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
    // Gathers what a format of lines could lose: outer spaces, '=', a backslash, brackets, line
    // ends, a tab, a control byte and a byte beyond ASCII.
    std::string awkward = std::string(" lead=ing \\ [x] \r\n\t\x01\xC4 tail ");
    EXPECT_FALSE(RegistryKeyExists("Software\\Kelvo"));
    EXPECT_EQ(RegistryRead("Software\\Kelvo", "HelpLng"), std::nullopt);
    // Neither the file nor its directory "sub" exists yet, so this first write has to make both.
    ASSERT_TRUE(RegistryWrite("Software\\Kelvo", "HelpLng", std::string("eng")));
    ASSERT_TRUE(RegistryWrite("Software\\Kelvo\\Sub", "Odd=Name", awkward));
    ASSERT_TRUE(RegistryWrite("Software\\Kelvo", "Count", int32_t(-5)));
    // In the file these two names would begin like a section line and a comment line, yet they
    // must read back as values.
    ASSERT_TRUE(RegistryWrite("Software\\Kelvo", "[x", std::string("y]")));
    ASSERT_TRUE(RegistryWrite("Software\\Kelvo", ";c", std::string("")));
    EXPECT_FALSE(RegistryWrite("Bad]Key", "n", std::string("")));
    ASSERT_TRUE(RegistryWrite("Software\\Kelvo", "Max", int32_t(INT32_MAX)));
    ASSERT_TRUE(RegistryWrite("Software\\Kelvo", "helplng", std::string("rus"))); // same value, other case

    // Keys match without regard to case, with '/' for '\' and with a separator at the end.
    EXPECT_TRUE(RegistryKeyExists("SOFTWARE/kelvo/"));
    // The write to "helplng" replaced "eng" under HelpLng, so a third spelling finds "rus".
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
    // The type is known but "x" is no number, so the value reads as absent while its line must
    // outlive the rewrite below.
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
    // A store that exists but cannot be read differs from a missing one: the write must give up,
    // not start from an empty store.
    fs::create_directory(path); // cannot be read as a file
    EXPECT_FALSE(RegistryWrite("K", "N", int32_t(1)));
    EXPECT_TRUE(fs::is_directory(path));
}

TEST(RegistryStore, RewriteOfAnUnchangedStoreIsByteIdentical) {
    // Covers stray CRs, blank lines, mixed line ends, a last line without an end, a value before
    // the first section, an empty name, an empty key and a repeated section.
    const std::string texts[] = {
        "[K]\r\r\nA=int:1\r\r\n",
        "[K]\r\r\n",
        "[K]\n\nA=int:1\n\n\n[L]\n\nB=str:x\n",
        "; head\r\n\r\n[K]\r\nA=str:y\r\n",
        "[K]\nA=int:1",
        "stray=int:1\n[K]\nbroken\n=str:\n[]\n[K]\n",
        "\r\n\r\r\n\n",
    };
    for (const std::string& text : texts) {
        RegistryStore store;
        store.Parse(text);
        EXPECT_EQ(store.Text(), text);
        RegistryStore again;
        again.Parse(store.Text());
        EXPECT_EQ(again.Text(), text) << "stable over a second rewrite";
    }
}

TEST(RegistryStore, ChangedValuesKeepTheRestAsItStands) {
    RegistryStore store;
    store.Parse("[K]\r\nA=int:1\r\n\r\nB=int:2");
    store.Write("K", "A", int32_t(1)); // the same value: nothing changes
    EXPECT_EQ(store.Text(), "[K]\r\nA=int:1\r\n\r\nB=int:2");
    store.Write("K", "B", int32_t(3));
    store.Write("K", "C", std::string("new"));
    store.Write("L", "D", int32_t(4));
    // The "\r\n" lines stay as they were. B's line, which had no end, now has "\n", so C starts on
    // a line of its own, and the new key L is appended as a section.
    EXPECT_EQ(store.Text(), "[K]\r\nA=int:1\r\n\r\nB=int:3\nC=str:new\n[L]\nD=int:4\n");
    RegistryStore raw;
    raw.Parse("[K]\r\r\n");
    EXPECT_FALSE(raw.HasKey("K")) << "a key line with a stray CR is no section";
}

TEST(RegistryStore, ChangesOnDiskAreSeenAndOwnReadsDoNotRewrite) {
    TempDir dir;
    std::string path = dir / "registry.ini";
    ScopedEnv own("KELVO_REGISTRY", path);
    ASSERT_TRUE(RegistryWrite("K", "A", int32_t(1)));
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ASSERT_TRUE(RegistryWrite("K", "a", int32_t(1)));
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // A rewrite renames a new file into place and would change the inode number, so an equal
    // number shows that nothing was written.
    EXPECT_EQ(before.st_ino, after.st_ino) << "writing the value held is no change of the file";

    // Another program replaces the file; the next read sees its contents.
    std::ofstream(dir / "other") << "[K]\nA=int:7\n";
    // The three changes differ: the rename brings in another inode, the append keeps the inode and
    // lengthens the file, and the removal leaves nothing. The next read must notice each of them.
    fs::rename(dir / "other", path);
    EXPECT_EQ(RegistryRead("K", "A"), RegistryValue(int32_t(7)));
    std::ofstream(path, std::ios::app) << "B=str:more\n";
    EXPECT_EQ(RegistryRead("K", "B"), RegistryValue(std::string("more")));
    fs::remove(path);
    EXPECT_EQ(RegistryRead("K", "A"), std::nullopt);
}
