/*
 * Tests the lists of earlier inputs kept per numeric id, their file form and the input line that
 * uses them. New texts go to the front, repeats move there, and a full list gives up its oldest
 * unpinned item. The lists hang on one global collection reached through History(), so the fixture
 * clears it around each test and sets up the configuration directories in a temporary one. The
 * file tests compare saved bytes with a fixed record and load it back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/store/CfgStore.h"
#include "tests/support/TempDir.h"
#include "widgets/History.h"
#include "widgets/HistoryLine.h"

namespace {

class HistoryTest : public ::testing::Test {
protected:
    // The classes are registered before a test can call LoadHistory, which has to rebuild objects
    // from the class ids in the file.
    void SetUp() override {
        TCfgDirs dirs;
        dirs.Home = Temp.Path().string();
        dirs.Config = Temp / "cfg";
        ASSERT_TRUE(InitConfigDirs(dirs));
        RegisterHistoryClasses();
        SetHistory(nullptr);
    }
    // The global collection is dropped before the configuration is closed, so nothing carries over
    // to the next test.
    void TearDown() override {
        SetHistory(nullptr);
        DoneConfig();
    }

    static std::vector<std::string> Texts(uint16_t id) {
        std::vector<std::string> texts;
        for (int64_t i = 0; i < HistoryCount(id); ++i) texts.push_back(GetHistoryString(id, i));
        return texts;
    }
    // Adding puts a text at the front, so counting down leaves "t1" at index 0 and the highest
    // number last. Pins are set only after all the texts are in.
    static void Fill(uint16_t id, int count, bool pinned) {
        for (int i = count; i >= 1; --i) AddHistoryString(id, "t" + std::to_string(i));
        for (int64_t i = 0; i < HistoryCount(id); ++i)
            static_cast<THistoryItem*>(FindHistoryID(id, false)->ItemAt(i))->Pinned = pinned;
    }

    TempDir Temp;
};

TEST_F(HistoryTest, UnknownIdsAndIndexesAreEmpty) {
    EXPECT_EQ(HistoryCount(22), 0);
    EXPECT_EQ(GetHistoryString(22, 0), "");
    // An empty text is ignored, and even the collection itself is not created for it, as the null
    // check shows.
    AddHistoryString(22, "");
    EXPECT_EQ(History(), nullptr);
    AddHistoryString(22, "2:5020/1");
    EXPECT_EQ(GetHistoryString(22, 1), "");
    EXPECT_EQ(GetHistoryString(22, -1), "");
    EXPECT_EQ(HistoryCount(333), 0);
}

TEST_F(HistoryTest, RepeatedTextMovesToTheFront) {
    Fill(22, 5, false);
    // "t4" leaves its old place at index 3, so the list keeps its five items.
    AddHistoryString(22, "t4");
    EXPECT_EQ(Texts(22), (std::vector<std::string>{"t4", "t1", "t2", "t3", "t5"}));
}

TEST_F(HistoryTest, FullListReplacesTheOldestUnpinnedItem) {
    Fill(22, 30, false);
    // The list is full at 30 items, and index 29 holds "t30", the oldest. With that one pinned,
    // "t29" is the oldest that may go, and "t1" to "t28" move one place back.
    static_cast<THistoryItem*>(FindHistoryID(22, false)->ItemAt(29))->Pinned = true;
    AddHistoryString(22, "new");
    std::vector<std::string> texts = Texts(22);
    ASSERT_EQ(texts.size(), 30u);
    EXPECT_EQ(texts.front(), "new");
    EXPECT_EQ(texts[28], "t28");
    EXPECT_EQ(texts[29], "t30") << "the pinned last item stays";
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "t29"), 0);
}

TEST_F(HistoryTest, AllPinnedListGrowsBeyondTheLimit) {
    // No unpinned item can make room, so the limit of 30 gives way rather than a pinned text or
    // the new one.
    Fill(22, 30, true);
    AddHistoryString(22, "new");
    EXPECT_EQ(HistoryCount(22), 31);
    EXPECT_EQ(GetHistoryString(22, 0), "new");
    EXPECT_EQ(GetHistoryString(22, 30), "t30");
}

TEST_F(HistoryTest, IdsKeepSeparateLists) {
    AddHistoryString(22, "2:5020/1");
    AddHistoryString(333, "ATZ");
    EXPECT_EQ(Texts(22), std::vector<std::string>{"2:5020/1"});
    EXPECT_EQ(Texts(333), std::vector<std::string>{"ATZ"});
}

// history.bin: the stored collection record (class id, id ^ $33, body length, body).
const std::vector<uint8_t> HistoryFile = {
    0x8F, 0x78, 0x8F, 0x4B, 0x23, 0x00, 0x00, 0x00,                // THistoryColl 2040, body of 35 bytes
    0x40, 0x01,                                                    // GrowBy 64, one list
    0x81, 0x48, 0x81, 0x7B, 0x19, 0x00, 0x00, 0x00,                // THistoryID 200, body of 25 bytes
    0x40, 0x02,                                                    // GrowBy 64, two items
    0x0F, 0x3C, 0x05, 0x00, 0x00, 0x00, 0x00, 0x03, 'A', 'T', 'Z', // unpinned "ATZ"
    0x0F, 0x3C, 0x04, 0x00, 0x00, 0x00, 0x01, 0x02, 'A', 'T',      // pinned "AT"
    0x82, 0x4D,                                                    // Id 333
};

// Binary mode keeps the bytes unchanged for the comparison, and a file that cannot be opened gives
// an empty vector.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(HistoryTest, HistoryFileRoundTrip) {
    AddHistoryString(333, "AT");
    AddHistoryString(333, "ATZ");
    // Index 1 is "AT", as "ATZ" was added later and stands in front; the record above has the same
    // order and the same pin.
    static_cast<THistoryItem*>(FindHistoryID(333, false)->ItemAt(1))->Pinned = true;
    SaveHistory();
    // Saving also releases the lists in memory, so what LoadHistory brings back below can come
    // only from the file.
    EXPECT_EQ(History(), nullptr);
    EXPECT_EQ(ReadAll(HistoryFileName()), HistoryFile);

    LoadHistory();
    EXPECT_EQ(Texts(333), (std::vector<std::string>{"ATZ", "AT"}));
    EXPECT_TRUE(static_cast<THistoryItem*>(FindHistoryID(333, false)->ItemAt(1))->Pinned);
    EXPECT_FALSE(static_cast<THistoryItem*>(FindHistoryID(333, false)->ItemAt(0))->Pinned);
}

TEST_F(HistoryTest, TruncatedHistoryFileStartsEmpty) {
    // Removes the two id bytes and the last letter of "AT", so the record breaks off inside an
    // item although its headers still promise the full length.
    std::vector<uint8_t> cut(HistoryFile.begin(), HistoryFile.end() - 3);
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // LoadHistory reads them.
    std::ofstream(HistoryFileName(), std::ios::binary)
        .write(reinterpret_cast<const char*>(cut.data()), static_cast<std::streamsize>(cut.size()));
    LoadHistory();
    EXPECT_EQ(HistoryCount(333), 0);
    // A failed load must leave the history usable, not just empty.
    AddHistoryString(333, "ATZ");
    EXPECT_EQ(HistoryCount(333), 1);
}

} // namespace

namespace {

TEST_F(HistoryTest, HistoryLinesShareTheirIdsHistory) {
    AddHistoryString(22, "2:5020/2");
    AddHistoryString(22, "2:5020/1");
    {
        THistoryLine line;
        // The id is set before show(), so the line offers the texts of list 22, with the front one
        // as its current text.
        line.HistoryID = 22;
        line.show();
        ASSERT_EQ(line.count(), 2);
        EXPECT_EQ(line.itemText(1).toStdString(), "2:5020/2");
        EXPECT_EQ(line.currentText().toStdString(), "2:5020/1");
        line.setEditText(QStringLiteral("1:1/1"));
    }
    // Checked after the block has ended and the line is destroyed: the edited text now stands in
    // front of the two older ones.
    EXPECT_EQ(Texts(22), (std::vector<std::string>{"1:1/1", "2:5020/1", "2:5020/2"}));
    {
        THistoryLine line;
        line.HistoryID = 333;
        line.show();
        EXPECT_EQ(line.count(), 0);
    }
    EXPECT_EQ(HistoryCount(333), 0) << "an empty text is not remembered";
}

} // namespace
