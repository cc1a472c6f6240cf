#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "config/inbound/BadWazooText.h"
#include "core/ftn/FidoAddrColl.h"
#include "core/threads/Thread.h"
#include "tests/config/inbound/BadWazooEnv.h"

namespace fs = std::filesystem;

namespace {

const TFidoAddress Node1{2, 5020, 1, 0};
const TFidoAddress Node2{2, 5020, 2, 0};

std::string Header() {
    return std::string(BWZHeader) + "\r\n\r\n";
}

ino_t InodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

void SetAge(const std::string& path, int days) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24 * days));
}

TEST_F(BadWazooTest, ListRoundTripsWithEscapedNamesAndCrLf) {
    const std::string text = Header() + "01a my%20file%25.zip 20000 1700000000 16384 1 2:5020/1\r\n" +
                             "0ff 0000ABCD.MO0 100 1700000001 100 0 2:5020/2.7\r\n";
    WriteText(ListFile(), text);
    WriteText(TempInbound() + "/badwazoo.01a", std::string(16384, 'x'));
    WriteText(TempInbound() + "/badwazoo.0ff", std::string(100, 'y'));
    ASSERT_TRUE(OpenBWZLog());
    TBWZColl& list = *BWZList();
    ASSERT_EQ(list.Count(), 2);
    const TBWZRec& first = *list.Entry(0);
    EXPECT_EQ(first.Name, "my file%.zip");
    EXPECT_EQ(first.Number, 0x1a);
    EXPECT_EQ(first.Size, 20000);
    EXPECT_EQ(first.Time, 1700000000);
    EXPECT_EQ(first.Received, 16384);
    EXPECT_TRUE(first.Secure());
    EXPECT_EQ(first.Addr, Node1);
    EXPECT_EQ(list.Entry(1)->Addr, (TFidoAddress{2, 5020, 2, 7}));
    EXPECT_EQ(list.IndexOfNumber(0xff), 1);
    EXPECT_EQ(list.IndexOfNumber(0x100), -1);

    // Unchanged: not written again.
    const ino_t before = InodeOf(ListFile());
    ASSERT_TRUE(list.Update());
    EXPECT_EQ(InodeOf(ListFile()), before);

    TBWZRec* added = AddBWZRec("new file.pkt", 5, 6, Node2, false);
    ASSERT_TRUE(list.Update());
    EXPECT_EQ(ReadText(ListFile()), text + BWZLineText(*added) + "\r\n");
    EXPECT_EQ(BWZLineText(*added).substr(4), "new%20file.pkt 5 6 0 0 2:5020/2");

    WriteText(DataFile(*added), "");
    ASSERT_TRUE(CloseBWZLog());
    ASSERT_TRUE(OpenBWZLog());
    ASSERT_EQ(BWZList()->Count(), 3);
    EXPECT_EQ(BWZList()->Entry(2)->Name, "new file.pkt");
}

TEST_F(BadWazooTest, LoadDropsUnusableAndStaleEntries) {
    struct Case {
        const char* line;
        bool withData;
        int ageDays;
        bool kept;
        bool dataKept;
    };
    const Case cases[] = {
        {"001 a.zip 10 1 5 0 2:5020/1", true, 0, true, true},    // incomplete, fresh
        {"002 b.zip 10 1 5 0 2:5020/1", false, 0, false, false}, // its data file is gone
        {"003 c.zip 10 1 5 0 2:5020/1", true, 4, false, false},  // incomplete, older than 3 days
        {"004 d.zip 10 1 10 0 2:5020/1", true, 40, true, true},  // complete: kept at any age
        {"005 e.zip 10 x 5 0 2:5020/1", true, 0, false, false},  // a bad number
        {"006 e.zip 10 1 5", true, 0, false, false},             // numbers missing
        {"xyz f.zip 10 1 5 0 2:5020/1", false, 0, false, false}, // not hex
        {"007 g%2.zip 10 1 5 0 2:5020/1", true, 0, false, true}, // a bad escape: line ignored
        {"008 h.zip 10 1 5 0 garbage", true, 0, true, true},     // a bad address stays zero
        {"009 i.zip 10 1 5 3 2:5020/1", true, 0, true, true},    // an old session type
    };
    std::string text = Header() + "; a comment\r\n\r\n";
    for (const Case& c : cases) {
        text += std::string(c.line) + "\r\n";
        if (!c.withData || c.line[0] == 'x') continue;
        std::string data = TempInbound() + "/badwazoo." + std::string(c.line, 3);
        WriteText(data, "12345");
        if (c.ageDays) SetAge(data, c.ageDays);
    }
    WriteText(ListFile(), text);
    ASSERT_TRUE(OpenBWZLog());
    TBWZColl& list = *BWZList();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        if (c.line[0] == 'x') continue;
        int32_t number = std::stoi(std::string(c.line, 3), nullptr, 16);
        EXPECT_EQ(list.IndexOfNumber(number) >= 0, c.kept);
        EXPECT_EQ(fs::exists(TempInbound() + "/badwazoo." + std::string(c.line, 3)), c.dataKept);
    }
    const TBWZRec& zeroAddr = *list.Entry(list.IndexOfNumber(8));
    EXPECT_EQ(zeroAddr.Addr, TFidoAddress{});
    EXPECT_FALSE(list.Entry(list.IndexOfNumber(9))->Secure());
    // Entries went: the next update writes the list without them.
    ASSERT_TRUE(list.Update());
    EXPECT_EQ(ReadText(ListFile()), BWZListText(list));
}

// A program killed inside a receive could not note the bytes that reached the data file: the
// start takes them when they fit the file, and leaves every other entry as listed.
TEST_F(BadWazooTest, LoadTakesTheBytesADataFileGotAfterTheEntryWasWritten) {
    struct Case {
        const char* line;
        size_t dataBytes;
        int32_t received;
    };
    const Case cases[] = {
        {"001 a.zip 10000 1 0 0 2:5020/1", 4000, 4000},    // noted 0, the rest arrived since
        {"002 b.zip 10000 1 2000 0 2:5020/1", 6000, 6000}, // noted at an earlier end
        {"003 c.zip 10000 1 0 0 2:5020/1", 10000, 10000},  // all of it arrived: complete
        {"004 d.zip 10000 1 5000 0 2:5020/1", 3000, 5000}, // shorter than noted: the offer decides
        {"005 e.zip 10000 1 0 0 2:5020/1", 12000, 0},      // more than the file: not its bytes
        {"006 f.zip 10000 1 5000 0 2:5020/1", 5000, 5000}, // as noted
    };
    std::string text = Header();
    for (const Case& c : cases) {
        text += std::string(c.line) + "\r\n";
        WriteText(TempInbound() + "/badwazoo." + std::string(c.line, 3), std::string(c.dataBytes, 'd'));
    }
    WriteText(ListFile(), text);
    ASSERT_TRUE(OpenBWZLog());
    TBWZColl& list = *BWZList();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const int64_t i = list.IndexOfNumber(std::stoi(std::string(c.line, 3), nullptr, 16));
        ASSERT_GE(i, 0);
        EXPECT_EQ(list.Entry(i)->Received, c.received);
    }
    ASSERT_TRUE(list.Update());
    EXPECT_EQ(ReadText(ListFile()), BWZListText(list));
}

TEST_F(BadWazooTest, MissingListIsCreated) {
    ASSERT_TRUE(OpenBWZLog());
    EXPECT_TRUE(fs::exists(ListFile()));
    EXPECT_EQ(BWZList()->Count(), 0);
}

TEST_F(BadWazooTest, ResumeOnlyWithinTheSameSecurity) {
    ASSERT_TRUE(OpenBWZLog());
    TBWZRec* secure = AddBWZRec("FILE.ZIP", 100, 7, Node1, true);
    EXPECT_EQ(secure->Kind, BWZSecureSession);
    EXPECT_EQ(AddBWZRec("x", 1, 1, Node1, false)->Kind, BWZInsecureSession);

    TFidoAddrColl akas;
    akas.AddAddr(Node2);
    akas.AddAddr(Node1);
    EXPECT_EQ(FindBWZRec("file.zip", 100, 7, Node1, nullptr, true), secure);
    EXPECT_EQ(FindBWZRec("file.zip", 100, 7, Node2, &akas, true), secure);
    // The same address, or the same AKA, from an unprotected session: a new file.
    EXPECT_EQ(FindBWZRec("FILE.ZIP", 100, 7, Node1, nullptr, false), nullptr);
    EXPECT_EQ(FindBWZRec("FILE.ZIP", 100, 7, Node2, &akas, false), nullptr);
    // Size, time and address must agree too.
    EXPECT_EQ(FindBWZRec("FILE.ZIP", 101, 7, Node1, nullptr, true), nullptr);
    EXPECT_EQ(FindBWZRec("FILE.ZIP", 100, 8, Node1, nullptr, true), nullptr);
    EXPECT_EQ(FindBWZRec("FILE.ZIP", 100, 7, Node2, nullptr, true), nullptr);

    DeleteBWZRec(secure);
    EXPECT_EQ(secure, nullptr);
    EXPECT_EQ(FindBWZRec("FILE.ZIP", 100, 7, Node1, nullptr, true), nullptr);
}

TEST_F(BadWazooTest, NumbersAreUnique) {
    ASSERT_TRUE(OpenBWZLog());
    for (int i = 0; i < 300; ++i) AddBWZRec("f", 1, 1, Node1, false);
    TBWZColl& list = *BWZList();
    for (int64_t i = 0; i < list.Count(); ++i) EXPECT_EQ(list.IndexOfNumber(list.Entry(i)->Number), i);
}

TEST_F(BadWazooTest, FailedUpdateKeepsTheListAndRetries) {
    ASSERT_TRUE(OpenBWZLog());
    TBWZColl& list = *BWZList();
    const std::string lastText = list.LastText;
    AddBWZRec("a.zip", 10, 1, Node1, true);
    // A directory in the list's place makes the rename fail, for root as well.
    fs::remove(ListFile());
    fs::create_directories(ListFile() + "/inside");
    ClearErrorMsg();
    EXPECT_FALSE(list.Update());
    EXPECT_EQ(GetErrorMsg().rfind("TBWZColl.Update " + ListFile(), 0), 0u) << GetErrorMsg();
    EXPECT_EQ(list.LastText, lastText);
    EXPECT_EQ(list.Count(), 1);

    fs::remove_all(ListFile());
    ASSERT_TRUE(list.Update());
    EXPECT_EQ(ReadText(ListFile()), BWZListText(list));
    for (const auto& e : fs::directory_iterator(Temp.Path()))
        EXPECT_EQ(e.path().filename().string().find(".badwazoo.lst"), std::string::npos) << e.path();
}

TEST_F(BadWazooTest, OemNameIsConvertedOnceWhenAdded) {
    UpdateMemVorIni([](TMemVorIni& v) { v.UseOEM = true; });
    ASSERT_TRUE(OpenBWZLog());
    const std::string oem = "\x8f\xe0\xa8.txt"; // "При" in CP866
    TBWZRec* rec = AddBWZRec(oem, 3, 1, Node1, false);
    EXPECT_EQ(rec->Name, "\xd0\x9f\xd1\x80\xd0\xb8.txt");
    // A later offer of the same file, named as the sender names it, finds the entry.
    EXPECT_EQ(FindBWZRec(oem, 3, 1, Node1, nullptr, false), rec);
}

} // namespace
