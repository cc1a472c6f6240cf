/*
 * Checks how a received file is moved into an inbound directory without losing it or a file
 * already there. The MoveFileSafe tests fill a scratch directory with old files, move a source
 * over them and compare the outcome, the rewritten target name and the contents of both sides. The
 * MoveToInbound tests go through bad wazoo records, whose secure flag picks the directory and
 * whose name must be a plain file name. A failed move has to leave the source where it was.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "config/inbound/InboundChoice.h"
#include "config/inbound/MoveSafe.h"
#include "config/ini/RegSwitches.h"
#include "core/threads/Thread.h"
#include "platform/RegistryStore.h"
#include "tests/config/inbound/BadWazooEnv.h"

namespace fs = std::filesystem;

namespace {

const TFidoAddress Node1{2, 5020, 1, 0};

// A directory on the second file system, removed at the end.
class ShmDir {
public:
    ShmDir() {
        // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
        // array. If it fails, Path stays empty and the destructor removes nothing.
        char pattern[] = "/dev/shm/kelvo-test-XXXXXX";
        if (::mkdtemp(pattern)) Path = pattern;
    }
    ~ShmDir() {
        std::error_code ec;
        if (!Path.empty()) fs::remove_all(Path, ec);
    }
    ShmDir(const ShmDir&) = delete;
    ShmDir& operator=(const ShmDir&) = delete;
    std::string Path;
};

// Sorted because directory_iterator gives no fixed order, and the tests compare whole lists.
std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class MoveFileSafeTest : public BadWazooTest {
protected:
    void SetUp() override {
        BadWazooTest::SetUp();
        fs::create_directories(Dir());
        // Sources hold "new" and files already present hold "old", so the contents show which one
        // survived.
        WriteText(Source(), "new");
    }
    std::string Dir() const { return Temp / "dest"; }
    std::string Source() const { return Temp / "source.bin"; }
    std::string In(const std::string& name) const { return Dir() + "/" + name; }
    // A failed assertion leaves only this helper; the calling test runs on.
    static void SetIncrementArcmail(bool on) {
        ASSERT_TRUE(plat::RegistryWrite(RegSwitchesKey, RegSwitch::IncrementArcmail, int32_t{on ? 1 : 0}));
    }
};

TEST_F(MoveFileSafeTest, CollisionsAndReplacing) {
    struct Case {
        const char* name;
        std::vector<std::string> existing;
        bool replace;
        bool ok;
        const char* landedAs; // the name To ends with
        bool replaced;
    };
    // Names collide without regard to case. Without replace the move fails and keeps the requested
    // name. With replace it lands on the spelling already on disk, so 0000ABCD.MO0 becomes
    // 0000abcd.mo0 and the directory does not end up with two files that differ only in case.
    const Case cases[] = {
        {"0000ABCD.MO0", {}, false, true, "0000ABCD.MO0", false},
        {"0000ABCD.MO0", {"0000ABCD.MO0"}, false, false, "0000ABCD.MO0", false},
        {"0000ABCD.MO0", {"0000abcd.mo0"}, false, false, "0000ABCD.MO0", false},
        {"0000ABCD.MO0", {"0000ABCD.MO0"}, true, true, "0000ABCD.MO0", true},
        {"0000ABCD.MO0", {"0000abcd.mo0"}, true, true, "0000abcd.mo0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.existing.empty() ? "" : " over " + c.existing[0]) +
                     (c.replace ? " replacing" : ""));
        fs::remove_all(Dir());
        fs::create_directories(Dir());
        WriteText(Source(), "new");
        for (const std::string& e : c.existing) WriteText(In(e), "old");
        std::string to = In(c.name);
        // Starts as true so that a call that forgets to set it is caught in the cases expecting
        // false.
        bool replaced = true;
        ClearErrorMsg();
        EXPECT_EQ(MoveFileSafe(Source(), to, c.replace, replaced), c.ok);
        EXPECT_EQ(replaced, c.replaced);
        EXPECT_EQ(to, In(c.landedAs));
        if (c.ok) {
            EXPECT_FALSE(fs::exists(Source()));
            EXPECT_EQ(ReadText(to), "new");
            EXPECT_EQ(Names(Dir()).size(), std::max<size_t>(c.existing.size(), 1));
        } else {
            EXPECT_EQ(ReadText(Source()), "new");
            EXPECT_EQ(ReadText(In(c.existing[0])), "old");
            EXPECT_NE(GetErrorMsg().find(Source() + " -> " + to), std::string::npos) << GetErrorMsg();
        }
    }
}

TEST_F(MoveFileSafeTest, IncrementArcmailRaisesTheLastCharacter) {
    struct Case {
        const char* name;
        std::vector<std::string> existing;
        const char* result; // nullptr: the move fails
    };
    // The last character is raised until a free name is found: MO0 and MO1 are taken, so MO2 is
    // used. After 9 comes a lower-case a, while letters keep their case. Nothing follows z, so MOy
    // fails once MOz is taken too. ZIP is no arcmail extension and _ is neither digit nor letter,
    // so those names are not raised.
    const Case cases[] = {
        {"0000ABCD.MO0", {"0000ABCD.MO0", "0000ABCD.MO1"}, "0000ABCD.MO2"},
        {"0000ABCD.MO8", {"0000ABCD.MO8", "0000ABCD.MO9"}, "0000ABCD.MOa"},
        {"0000ABCD.MO0", {"0000abcd.mo0"}, "0000ABCD.MO1"},
        {"0000abcd.suy", {"0000abcd.suy"}, "0000abcd.suz"},
        {"0000ABCD.SUY", {"0000ABCD.SUY"}, "0000ABCD.SUZ"},
        {"0000ABCD.SUz", {"0000ABCD.SUz"}, nullptr},
        {"0000ABCD.MOy", {"0000ABCD.MOy", "0000ABCD.MOz"}, nullptr},
        {"0000ABCD.ZIP", {"0000ABCD.ZIP"}, nullptr},
        {"0000ABCD.MO_", {"0000ABCD.MO_"}, nullptr},
    };
    SetIncrementArcmail(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Dir());
        fs::create_directories(Dir());
        WriteText(Source(), "new");
        for (const std::string& e : c.existing) WriteText(In(e), "old");
        std::string to = In(c.name);
        bool replaced = true;
        EXPECT_EQ(MoveFileSafe(Source(), to, false, replaced), c.result != nullptr);
        EXPECT_FALSE(replaced);
        for (const std::string& e : c.existing) EXPECT_EQ(ReadText(In(e)), "old");
        if (c.result) {
            EXPECT_EQ(to, In(c.result));
            EXPECT_EQ(ReadText(to), "new");
        } else {
            EXPECT_EQ(ReadText(Source()), "new");
        }
    }
}

TEST_F(MoveFileSafeTest, IncrementArcmailOffKeepsTheName) {
    SetIncrementArcmail(false);
    WriteText(In("0000ABCD.MO0"), "old");
    std::string to = In("0000ABCD.MO0");
    bool replaced = false;
    EXPECT_FALSE(MoveFileSafe(Source(), to, false, replaced));
    // With the switch off no other name is tried and the caller's path is untouched.
    EXPECT_EQ(to, In("0000ABCD.MO0"));
}

TEST_F(MoveFileSafeTest, EmptyNamesFail) {
    std::string to;
    bool replaced = false;
    EXPECT_FALSE(MoveFileSafe(Source(), to, false, replaced));
    to = In("x");
    EXPECT_FALSE(MoveFileSafe("", to, false, replaced));
    EXPECT_TRUE(fs::exists(Source()));
}

// /dev/shm is a file system of its own on most machines; the copy path is also proved on its
// own in the platform tests.
TEST_F(MoveFileSafeTest, AcrossFileSystems) {
    struct stat here {
    }, shm{};
    // rename cannot cross devices, so a different st_dev is what forces a copy followed by a
    // delete. Without a writable second device the test would only repeat the rename path and is
    // skipped.
    if (::stat(Temp.Path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 ||
        here.st_dev == shm.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second file system at hand";
    ShmDir other;
    ASSERT_FALSE(other.Path.empty());
    const std::string from = other.Path + "/data.bin";
    WriteText(from, "across");
    WriteText(In("taken.bin"), "old");
    std::string to = In("taken.bin");
    bool replaced = false;
    EXPECT_FALSE(MoveFileSafe(from, to, false, replaced));
    EXPECT_EQ(ReadText(from), "across");
    // The refused move leaves no partial or temporary copy behind.
    EXPECT_EQ(Names(Dir()), std::vector<std::string>{"taken.bin"});
    to = In("free.bin");
    ASSERT_TRUE(MoveFileSafe(from, to, false, replaced));
    EXPECT_EQ(ReadText(to), "across");
    EXPECT_FALSE(fs::exists(from));
    WriteText(from, "again");
    to = In("taken.bin");
    ASSERT_TRUE(MoveFileSafe(from, to, true, replaced));
    EXPECT_TRUE(replaced);
    EXPECT_EQ(ReadText(to), "again");
    EXPECT_EQ(Names(Dir()), (std::vector<std::string>{"free.bin", "taken.bin"}));
}

TEST_F(BadWazooTest, MoveToInboundPicksTheInboundBySecurity) {
    ASSERT_TRUE(OpenBWZLog());
    for (bool secure : {true, false}) {
        SCOPED_TRACE(secure);
        // The size matches the four bytes of "data", and the time is one the freshly written file
        // cannot have by itself, so it must come from the record.
        TBWZRec* rec = AddBWZRec(secure ? "s.pkt" : "i.pkt", 4, 1600000000, Node1, secure);
        WriteText(DataFile(*rec), "data");
        std::string target;
        bool replaced = true;
        ASSERT_TRUE(MoveToInbound(*rec, target, replaced)) << GetErrorMsg();
        EXPECT_FALSE(replaced);
        EXPECT_EQ(target, Temp / (secure ? "secin/s.pkt" : "in/i.pkt"));
        EXPECT_EQ(ReadText(target), "data");
        EXPECT_FALSE(fs::exists(DataFile(*rec)));
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, 1600000000);
    }
}

TEST_F(BadWazooTest, MoveToInboundRefusesNamesThatAreNoPlainFile) {
    ASSERT_TRUE(OpenBWZLog());
    TBWZRec* rec = AddBWZRec("x", 4, 1, Node1, false);
    WriteText(DataFile(*rec), "data");
    // Empty and dot names, both kinds of slash and control characters are refused. \001 is written
    // in octal because a hex escape would take the following b as another digit.
    for (const char* name : {"", ".", "..", "/", "\\", "../x", "a/b", "a\\b", "a\001b", "a\x7f"}) {
        SCOPED_TRACE(name);
        rec->Name = name;
        std::string target;
        bool replaced = false;
        ClearErrorMsg();
        EXPECT_FALSE(MoveToInbound(*rec, target, replaced));
        EXPECT_NE(GetErrorMsg().find("Invalid file name"), std::string::npos);
        EXPECT_TRUE(fs::exists(DataFile(*rec)));
    }
    // The refusal comes before the inbound directory is created.
    EXPECT_FALSE(fs::exists(Temp / "in"));
    EXPECT_FALSE(fs::exists(Temp / "x"));
}

TEST_F(BadWazooTest, FailedMoveKeepsTheNameForTheRetry) {
    UpdateMemVorIni([](TMemVorIni& v) { v.UseOEM = true; });
    ASSERT_TRUE(OpenBWZLog());
    // The name is in OEM bytes and the target must be UTF-8. If the failed first attempt stored a
    // converted name in the record, the second would convert it again and end at another target.
    TBWZRec* rec = AddBWZRec("\x8f\xe0\xa8.txt", 4, 1, Node1, false);
    std::string target;
    bool replaced = false;
    EXPECT_FALSE(MoveToInbound(*rec, target, replaced)); // no data file yet
    WriteText(DataFile(*rec), "data");
    ASSERT_TRUE(MoveToInbound(*rec, target, replaced));
    EXPECT_EQ(target, Temp / "in/\xd0\x9f\xd1\x80\xd0\xb8.txt");
}

} // namespace
