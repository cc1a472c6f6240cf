/*
 * Compiles a small nodelist into an index file, damages chosen bytes of it, and checks that
 * look-ups lose only what the damage touches. SetUp keeps the intact bytes, and each Damage call
 * edits a fresh copy, writes it over the index and frees the controller, so the next look-up has
 * to read the changed file. The int32 at byte 4 of the index points to the net table, whose
 * entries point to one block of node records per net. The last tests search an intact index while
 * holding the nodelist lock.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "config/nodelist/NdlFormat.h"
#include "config/nodelist/NodeController.h"
#include "tests/config/NodelistFixture.h"

namespace {

// The Zone line is found as 2:2/0 and each Host line as node 0 of its net, so net 5020 counts
// three nodes. Underscores in the names come back as spaces.
const std::string TwoNets = "Zone,2,Europe,Somewhere,ZC,7-000-000-0000,9600,CM\r\n"
                            "Host,5020,Moscow_Net,Moscow,Op,7-095-111-0000,9600,CM\r\n"
                            ",1,One,Town,Op,7-095-111-0001,9600,\r\n"
                            ",2,Two,Town,Op,7-095-111-0002,9600,\r\n"
                            "Host,5030,Other_Net,Town,Op,7-095-333-0000,9600,CM\r\n"
                            ",1,Other_One,Town,Op,7-095-333-0001,9600,\r\n";

// The bytes are copied rather than read through a cast pointer, because offsets in the file need
// not be aligned for an int32_t. Nothing checks the range, so at + 4 must not exceed the size of
// b.
int32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

void PutLe32(std::vector<uint8_t>& b, size_t at, int32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}

// The file offset of the block of zone:net.
size_t BlockOffset(const std::vector<uint8_t>& b, int32_t zone, int32_t net) {
    const auto table = static_cast<size_t>(Le32(b, 4));
    const int32_t count = Le32(b, table);
    for (int32_t i = 0; i < count; ++i) {
        // The count fills the first 4 bytes of the table, so entry i starts at table + 4 + i *
        // NdlNetEntrySize. Inside an entry the zone is at 0, the net at 4 and the block's offset
        // at 12.
        const size_t entry = table + 4 + static_cast<size_t>(i) * NdlNetEntrySize;
        if (Le32(b, entry) == zone && Le32(b, entry + 4) == net)
            return static_cast<size_t>(Le32(b, entry + 12));
    }
    // ADD_FAILURE marks the test as failed without returning, which the ASSERT macros cannot do in
    // a function with a result. The caller goes on with offset 0.
    ADD_FAILURE() << "no block of " << zone << ":" << net;
    return 0;
}

class NodeControllerTest : public NodelistTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(Compile({WriteFile("nodelist.001", TwoNets)}));
        Good = ReadBytes(Index());
    }

    // Writes the damaged copy and opens it afresh.
    void Damage(const std::function<void(std::vector<uint8_t>&)>& change) {
        std::vector<uint8_t> bytes = Good;
        change(bytes);
        WriteBytes(Index(), bytes);
        // Freed after the write, so that no reader of the earlier file answers the next look-up.
        // Clearing Logged last leaves only the messages that the damaged file causes.
        FreeNodeController();
        Logged.clear();
    }

    std::vector<uint8_t> Good;
};

} // namespace

TEST_F(NodeControllerTest, RecordSizesThatDoNotFitTheBlockFailOnlyThatNet) {
    // A block starts with its int32 record count and the index of record sizes follows, so b[block
    // + 4] belongs to the size of the first record. The sizes must add up to the block, which is
    // why one wrong size makes the whole net unusable.
    const std::pair<const char*, std::function<void(std::vector<uint8_t>&, size_t)>> cases[] = {
        {"a size past the block", [](auto& b, size_t block) { b[block + 4] = 255; }},
        {"a size short of the block", [](auto& b, size_t block) { b[block + 4] = 3; }},
        {"a count past the block", [](auto& b, size_t block) { PutLe32(b, block, 0x01000000); }},
        {"a negative count", [](auto& b, size_t block) { PutLe32(b, block, -2); }},
    };
    for (const auto& [what, change] : cases) {
        SCOPED_TRACE(what);
        Damage([&](std::vector<uint8_t>& b) { change(b, BlockOffset(b, 2, 5020)); });
        EXPECT_EQ(FindNode(Addr("2:5020/1")), nullptr);
        EXPECT_EQ(FindNode(Addr("2:5020/2")), nullptr);
        ASSERT_FALSE(Logged.empty());
        EXPECT_NE(Logged[0].find("5020"), std::string::npos) << Logged[0];
        const TFidoNode* other = FindNode(Addr("2:5030/1"));
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->Name, "Other One");
    }
}

TEST_F(NodeControllerTest, ADamagedHeaderOrTableFindsNothingAndKeepsTheFile) {
    // A table offset equal to b.size() is the first one with no byte left to read. The count 65536
    // is just over the limit, while 1000 is within it but needs more entries than the file has.
    const std::pair<const char*, std::function<void(std::vector<uint8_t>&)>> cases[] = {
        {"a wrong signature", [](auto& b) { PutLe32(b, 0, -11); }},
        {"an unfinished compilation", [](auto& b) { PutLe32(b, 4, NdlOffsetPending); }},
        {"a table offset past the end", [](auto& b) { PutLe32(b, 4, static_cast<int32_t>(b.size())); }},
        {"a table offset inside the header", [](auto& b) { PutLe32(b, 4, 2); }},
        {"a count above 65535", [](auto& b) { PutLe32(b, static_cast<size_t>(Le32(b, 4)), 65536); }},
        {"a count past the end", [](auto& b) { PutLe32(b, static_cast<size_t>(Le32(b, 4)), 1000); }},
        {"a cut table", [](auto& b) { b.resize(b.size() - 3); }},
        {"a cut header", [](auto& b) { b.resize(6); }},
        {"an empty file", [](auto& b) { b.clear(); }},
    };
    for (const auto& [what, change] : cases) {
        SCOPED_TRACE(what);
        Damage(change);
        // Read before the first look-up, so that the comparison below shows whether opening the
        // file changed it.
        const std::vector<uint8_t> damaged = ReadBytes(Index());
        EXPECT_EQ(FindNode(Addr("2:5020/1")), nullptr);
        EXPECT_EQ(FindNode(Addr("2:2/0")), nullptr);
        // Two look-ups give one message, so the second failure is not reported again.
        EXPECT_EQ(Logged.size(), 1u);
        EXPECT_EQ(ReadBytes(Index()), damaged) << "the file is left for the next compilation";
    }
}

TEST_F(NodeControllerTest, AGarbledRecordOrBlockOffsetLosesOnlyWhatItHolds) {
    Damage([](std::vector<uint8_t>& b) {
        const size_t block = BlockOffset(b, 2, 5020);
        const int32_t count = Le32(b, block);
        // The records start after the count and one index entry per record, here at block + 4 + 3
        // * NdlIndexEntrySize. The index itself stays intact, so the second record can still be
        // located.
        const size_t records = block + 4 + static_cast<size_t>(count) * NdlIndexEntrySize;
        // The name's length of the first record (after hub, node, point and kind) reaches past it.
        b[records + 4] = 0x7F;
    });
    EXPECT_EQ(FindNode(Addr("2:5020/0")), nullptr);
    EXPECT_FALSE(Logged.empty());
    EXPECT_NE(FindNode(Addr("2:5020/1")), nullptr) << "the next record of the block is whole";

    Damage([](std::vector<uint8_t>& b) {
        const auto table = static_cast<size_t>(Le32(b, 4));
        for (int32_t i = 0; i < Le32(b, table); ++i) {
            const size_t entry = table + 4 + static_cast<size_t>(i) * NdlNetEntrySize;
            // Offset 3 lies inside the file header, where no block can start.
            if (Le32(b, entry + 4) == 5030) PutLe32(b, entry + 12, 3);
        }
    });
    EXPECT_EQ(FindNode(Addr("2:5030/1")), nullptr);
    // The block before it in the file now seems to reach the net table, which its sizes refute.
    EXPECT_EQ(FindNode(Addr("2:5020/1")), nullptr);
    // The block of net 2 still ends where that of net 5020 begins, so its length is not affected.
    EXPECT_NE(FindNode(Addr("2:2/0")), nullptr);
}

TEST_F(NodeControllerTest, AnOffsetPastTheNetTableMakesNoBlockReachBeyondIt) {
    // Into the net table, and far beyond the end of the file.
    for (const int32_t past : {2, 0x7F000000}) {
        SCOPED_TRACE(past);
        Damage([past](std::vector<uint8_t>& b) {
            const auto table = static_cast<size_t>(Le32(b, 4));
            for (int32_t i = 0; i < Le32(b, table); ++i) {
                const size_t entry = table + 4 + static_cast<size_t>(i) * NdlNetEntrySize;
                // The larger value still fits an int32_t as long as the table starts below
                // 0x01000000, so the sum stays positive.
                if (Le32(b, entry + 4) == 5030) PutLe32(b, entry + 12, static_cast<int32_t>(table) + past);
            }
            // A count that the block's true length refutes, and the bogus length would not.
            PutLe32(b, BlockOffset(b, 2, 5020), 0x01000000);
        });
        // The reader's table is used directly below, so the lock is held for as long as reader and
        // zc are in use.
        TNdlLock lock;
        TNodeController* reader = NodeController();
        ASSERT_NE(reader, nullptr);
        // The damage leaves the table where it was, so the intact bytes give the limit.
        const int64_t table = Le32(Good, 4);
        for (int64_t i = 0; i < reader->Table.Count(); ++i) {
            const TZoneContainer& zc = *reader->Table.At(i);
            // BlockLength leaves out the 4-byte count, hence the + 4. The sum is the first byte
            // after the block and may equal the start of the table.
            EXPECT_LE(zc.Offset + 4 + zc.BlockLength, table) << zc.Key.Zone << ":" << zc.Key.Net;
        }
        EXPECT_EQ(reader->FindNode(Addr("2:5020/1")), nullptr);
        EXPECT_EQ(reader->FindNode(Addr("2:5030/1")), nullptr);
        EXPECT_NE(reader->FindNode(Addr("2:2/0")), nullptr);
    }
}

TEST_F(NodeControllerTest, TheNetTableIsWalkedUnderTheNodelistLock) {
    TNdlLock lock;
    TNodeController* reader = NodeController();
    ASSERT_NE(reader, nullptr);
    const int64_t net = reader->FindNet(2, 5020);
    ASSERT_GE(net, 0);
    EXPECT_EQ(reader->FindNet(2, 5040), -1);
    // FindNet gives a position in the table, or -1 when the net is absent, so it has to be checked
    // before SeekNet gets it.
    const TZoneContainer* zc = reader->SeekNet(net, 2, 5020);
    ASSERT_NE(zc, nullptr);
    EXPECT_EQ(zc->NodeCount, 3);
    EXPECT_EQ(reader->SeekNet(net, 2, 5020), zc) << "a loaded net is not loaded again";
    ASSERT_GE(reader->FindNet(2, 2), 0) << "a zone's own entry is stored under net = zone";
}

TEST_F(NodeControllerTest, LookUpsAtTheEdgesOfTheTableAndOfANet) {
    struct Case {
        const char* addr;
        const char* name; // nullptr: not found
    };
    // Zones 1 and 3 lie on both sides of zone 2. Net 1 comes before the first entry, 5025 between
    // two entries and 9999 after the last. Node 3 is one past the end of net 5020, and 2:5020/1.1
    // is a point the list lacks although its node exists.
    const Case cases[] = {
        {"1:5020/1", nullptr},      {"3:5020/1", nullptr},   {"2:1/0", nullptr},
        {"2:5025/1", nullptr},      {"2:9999/1", nullptr},   {"2:2/0", "Europe"},
        {"2:5020/0", "Moscow Net"}, {"2:5020/1", "One"},     {"2:5020/2", "Two"},
        {"2:5020/3", nullptr},      {"2:5020/1.1", nullptr}, {"2:5030/0", "Other Net"},
        {"2:5030/1", "Other One"},  {"2:5030/2", nullptr},
    };
    TNdlLock lock;
    TNodeController* reader = NodeController();
    ASSERT_NE(reader, nullptr);
    for (const Case& c : cases) {
        const TFidoNode* node = reader->FindNode(Addr(c.addr));
        if (!c.name) {
            EXPECT_EQ(node, nullptr) << c.addr;
            continue;
        }
        ASSERT_NE(node, nullptr) << c.addr;
        EXPECT_EQ(node->Name, c.name) << c.addr;
        EXPECT_EQ(FidoAddrStr(node->Addr), c.addr);
    }
}
