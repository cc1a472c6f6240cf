/*
 * Checks the nodelist compiler from choosing its input files to finding nodes in the index it
 * wrote. The fixture tests compile small lists to a real index and look the nodes up again, which
 * covers the line rules, repeated nets and zones without a line of their own. The plain tests call
 * the parts directly: the shortening of long records, the handling of failed writes and the order
 * of the net table. Look-ups depend on that order and on the record layout, so a change to the
 * writing side must be matched by the reading side.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/nodelist/NdlCompiler.h"
#include "config/nodelist/NdlInputFiles.h"
#include "tests/config/NodelistFixture.h"
#include "tests/core/FailingStream.h"

namespace {

// A line of exactly n characters: a node line padded in its flags.
std::string LineOfLength(int node, size_t n) {
    std::string line = ",";
    line += std::to_string(node);
    line += ",Padded,Town,Op,7-095-000-0000,300,";
    // n must not be less than the text so far, because the subtraction is unsigned and would wrap.
    // For node 103 the text is 39 characters long, so a length of 250 adds 211 of them.
    line.append(n - line.size(), 'X');
    return line;
}

// Mixes both kinds of line end and has none after the last line, which must still be read. Four
// lines must be refused: node 0, node 65536, the one without a comma and the one of 250
// characters. A line of 249 is still accepted.
const std::string Nodelist = ";A nodelist with every kind of line\r\n"
                             "Zone,2,Europe,Somewhere,Zone_Coord,7-000-000-0000,9600,CM,XA\r\n"
                             "Region,50,Russia,Moscow,Reg_Coord,7-095-000-0000,9600,CM\n"
                             "Host,5020,Moscow_Net,Moscow,Host_Sysop,7-095-111-0000,33600,CM,XA\r\n"
                             "Hub,100,Hub_BBS,Moscow,Hub_Sysop,7-095-111-1000,33600,CM\n"
                             ",101,Test_BBS,Some_Town,Sys_Op,7-095-123-4567,33600,CM,XA,V34\r\n"
                             ",0,Zero,Town,Op,7-095-000-0001,300,\r\n"
                             ",65536,Too_Big,Town,Op,7-095-000-0002,300,\r\n"
                             "Hold,102,Held,Town,Op,7-095-000-0003,2400,XA\n"
                             "a line without a comma\r\n" +
                             LineOfLength(103, 250) + "\r\n" + LineOfLength(104, 249) + "\n" +
                             "Down,105,Cut_Short,Town,Op,7-095-000-0005,300,XA";

// The Boss line names the node that the following points belong to. Both forms of a point line are
// used, with and without the keyword.
const std::string Pointlist = "Boss,2:5020/101\r\n"
                              ",1,Point_One,Town,P_One,7-095-222-1111,300,\r\n"
                              "Point,2,Point_Two,Town,P_Two,7-095-222-2222,300,XA\r\n";

struct Expected {
    const char* addr;
    TNodeKind kind;
    // 0 where the node is under no hub; a hub carries its own number.
    int32_t hub;
    bool hasPoints;
    const char* name;
};

} // namespace

TEST_F(NodelistTest, CompiledNodelistAndPointlistGiveTheirNodes) {
    ASSERT_TRUE(Compile({WriteFile("nodelist.001", Nodelist), WriteFile("pointlst.001", Pointlist)}));
    // A zone is found as node 0 of the net with its own number, and a region as a host. Nodes
    // after the Hub line get hub 100, and the points have the same hub as their boss, node 101.
    const Expected table[] = {
        {"2:2/0", TNodeKind::Zone, 0, false, "Europe"},
        {"2:50/0", TNodeKind::Host, 0, false, "Russia"},
        {"2:5020/0", TNodeKind::Host, 0, false, "Moscow Net"},
        {"2:5020/100", TNodeKind::Hub, 100, false, "Hub BBS"},
        {"2:5020/101", TNodeKind::Node, 100, true, "Test BBS"},
        {"2:5020/101.1", TNodeKind::Point, 100, false, "Point One"},
        {"2:5020/101.2", TNodeKind::Point, 100, false, "Point Two"},
        {"2:5020/102", TNodeKind::Hold, 100, false, "Held"},
        {"2:5020/104", TNodeKind::Node, 100, false, "Padded"},
        {"2:5020/105", TNodeKind::Down, 100, false, "Cut Short"},
    };
    for (const Expected& e : table) {
        SCOPED_TRACE(e.addr);
        const TFidoNode* node = FindNode(Addr(e.addr));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->Addr, Addr(e.addr));
        EXPECT_EQ(node->Kind, e.kind);
        EXPECT_EQ(node->Hub, e.hub);
        EXPECT_EQ(node->HasPoints, e.hasPoints);
        EXPECT_EQ(node->Name, e.name);
    }
    const TFidoNode* node = FindNode(Addr("2:5020/101"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Location, "Some Town");
    EXPECT_EQ(node->Sysop, "Sys Op");
    EXPECT_EQ(node->Phone, "7-095-123-4567");
    EXPECT_EQ(node->Speed, 33600);
    EXPECT_EQ(node->Flags, "CM,XA,V34");
    EXPECT_EQ(FindNode(Addr("2:5020/101")), node) << "a found node comes from the cache";

    // 103 was the line one character too long. The others differ from listed addresses in the
    // node, point, net or zone, so a near match must not be taken.
    for (const char* absent : {"2:5020/103", "2:5020/0.1", "2:5020/1", "2:5030/101", "1:5020/101"})
        EXPECT_EQ(FindNode(Addr(absent)), nullptr) << absent;
    // Eight nodes from the nodelist and two points; the refused lines are not counted.
    EXPECT_EQ(LastProgress.Nodes, 10);
}

TEST_F(NodelistTest, TheLaterBlockOfANetWins) {
    // Net 5020 appears twice in this file and again in the second one. The rule works node by
    // node, not by whole blocks: 101 comes from the later block, while 103, which the later blocks
    // lack, is still found in the earliest.
    const std::string first = "Zone,2,Europe,Somewhere,ZC,7-000-000-0000,9600,CM\r\n"
                              "Host,5020,Moscow_Net,Moscow,Host_Sysop,7-095-111-0000,9600,CM\r\n"
                              ",101,Old_Name,Town,Op,7-095-123-4567,9600,\r\n"
                              ",103,Only_Earlier,Town,Op,7-095-123-4569,9600,\r\n"
                              "Host,5030,Other_Net,Town,Host_Sysop,7-095-333-0000,9600,\r\n"
                              ",1,In_Between,Town,Op,7-095-333-0001,9600,\r\n"
                              "Host,5020,Moscow_Again,Moscow,Host_Sysop,7-095-111-0000,9600,CM\r\n"
                              ",101,New_Name,Town,Op,7-095-123-4567,9600,\r\n";
    const std::string second = "Zone,2,Europe,Somewhere,ZC,7-000-000-0000,9600,CM\r\n"
                               "Host,5020,Moscow_Last,Moscow,Host_Sysop,7-095-111-0000,9600,CM\r\n"
                               ",102,From_Second_File,Town,Op,7-095-123-4568,9600,\r\n";
    ASSERT_TRUE(Compile({WriteFile("a.txt", first), WriteFile("b.txt", second)}));
    const std::pair<const char*, const char*> table[] = {
        {"2:5020/0", "Moscow Last"},    {"2:5020/101", "New Name"}, {"2:5020/102", "From Second File"},
        {"2:5020/103", "Only Earlier"}, {"2:5030/1", "In Between"},
    };
    for (const auto& [addr, name] : table) {
        const TFidoNode* node = FindNode(Addr(addr));
        ASSERT_NE(node, nullptr) << addr;
        EXPECT_EQ(node->Name, name) << addr;
    }
    // Blocks are counted, not distinct nets: four in the first file, with zone 2 and net 5020
    // twice, and two in the second.
    EXPECT_EQ(LastProgress.Nets, 6);
}

TEST_F(NodelistTest, AZoneWithoutAZoneLineGetsAnUnpublishedEntry) {
    // The 3 passed to Compile is the zone used until a Zone line is met, so the Host line falls
    // into zone 3.
    ASSERT_TRUE(Compile({WriteFile("segment.txt", "Host,5020,Moscow_Net,Moscow,Op,7-095-111-0000,9600,CM\r\n"
                                                  ",1,Node_One,Town,Op,7-095-111-0001,9600,\r\n")},
                        3));
    const TFidoNode* zone = FindNode(Addr("3:3/0"));
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->Kind, TNodeKind::Zone);
    EXPECT_EQ(zone->Name, "...");
    EXPECT_EQ(zone->Location, "...");
    EXPECT_EQ(zone->Sysop, "...");
    EXPECT_EQ(zone->Phone, "-Unpublished-");
    EXPECT_EQ(zone->Speed, 300);
    EXPECT_EQ(zone->Flags, "XA");
    EXPECT_NE(FindNode(Addr("3:5020/1")), nullptr);
    EXPECT_EQ(FindNode(Addr("2:2/0")), nullptr) << "only zones seen get an entry";
    // FindNode returns the made-up entry, but it offers no way to connect.
    EXPECT_EQ(GetAdvNode(Addr("3:3/0")), nullptr) << "an unpublished phone is no way to the zone";
}

TEST_F(NodelistTest, TheNewestMatchingFileOfAnEntryIsRead) {
    namespace fs = std::filesystem;
    const std::string older = WriteFile("lists/NODELIST.001", "x");
    const std::string newest = WriteFile("lists/NODELIST.015", "x");
    const std::string notDigits = WriteFile("lists/NODELIST.ABC", "x");
    // A directory that fits the pattern must be passed over, although it is newer than both
    // numbered files.
    fs::create_directories(Temp / "lists/NODELIST.999");
    const auto now = fs::file_time_type::clock::now();
    // The dates are set by hand so that the choice does not depend on how fast the files were
    // written. The file with letters is the newest, yet %%% accepts digits only and gives
    // NODELIST.015, while * accepts the letters too.
    fs::last_write_time(older, now - std::chrono::hours(48));
    fs::last_write_time(newest, now - std::chrono::hours(24));
    fs::last_write_time(notDigits, now);

    EXPECT_EQ(NewestNodelistFile(Temp / "lists/NODELIST.%%%"), newest);
    EXPECT_EQ(NewestNodelistFile(Temp / "lists/nodelist.*"), notDigits) << "case does not matter";
    EXPECT_EQ(NewestNodelistFile(Temp / "lists/PNT5020.%%%"), std::nullopt);
    EXPECT_EQ(NewestNodelistFile(Temp / "missing/NODELIST.%%%"), std::nullopt);
    // An entry without a matching file is left out of the result and does not spoil the others.
    EXPECT_EQ(ChooseNodelistFiles({Temp / "lists/PNT5020.%%%", Temp / "lists/NODELIST.%%%"}),
              std::vector<std::string>{newest});
}

TEST(NdlCompiler, ALongRecordIsShortenedFromItsLocationNameAndSysop) {
    struct Case {
        size_t name, location, sysop, phone, flags;
        bool fits;
        bool nameKept;
    };
    // A record may take 255 bytes at most. In the second row the texts alone have 304 characters,
    // and giving up the whole location saves only 20, so the name must shrink. In the third they
    // have 284, and location and name together save 20, so the sysop is cut as well. In the last,
    // phone and flags alone need 300 and nothing can help.
    const Case cases[] = {
        {20, 240, 20, 14, 10, true, true},   // the location alone gives way
        {240, 20, 20, 14, 10, true, false},  // then the name
        {10, 10, 240, 14, 10, true, false},  // then the sysop
        {10, 10, 10, 150, 150, false, true}, // phone and flags are never cut
    };
    for (const Case& c : cases) {
        TFidoNode node;
        node.Addr = SetFidoAddr(2, 5020, 65535, 65535);
        node.Hub = 65535;
        node.Name.assign(c.name, 'n');
        node.Location.assign(c.location, 'l');
        node.Sysop.assign(c.sysop, 's');
        node.Phone.assign(c.phone, '1');
        node.Flags.assign(c.flags, 'F');
        // Three bytes stand in front to show that a record is appended after existing data and
        // that a refused one leaves the vector as it was.
        std::vector<uint8_t> records = {1, 2, 3};
        // The node itself is shortened along with its record, so the texts loaded below are
        // compared with the node after the call.
        const size_t size = AppendNodeRecord(node, records);
        SCOPED_TRACE(c.name * 1000 + c.location);
        if (!c.fits) {
            EXPECT_EQ(size, 0u);
            EXPECT_EQ(records.size(), 3u);
            continue;
        }
        ASSERT_GT(size, 0u);
        EXPECT_LE(size, 255u);
        EXPECT_EQ(records.size(), 3 + size);
        EXPECT_EQ(node.Phone.size(), c.phone);
        EXPECT_EQ(node.Flags.size(), c.flags);
        EXPECT_EQ(node.Name.size() == c.name, c.nameKept);
        TxCustomMemoryStream record;
        record.SetPointer(records.data() + 3, static_cast<int64_t>(size));
        record.SetPos(0);
        TFidoNode loaded;
        // Zone and net are handed in by the caller.
        loaded.LoadFromStream(2, 5020, record);
        EXPECT_EQ(loaded.Name, node.Name);
        EXPECT_EQ(loaded.Location, node.Location);
        // Reading must end exactly at the end of the record, or the next one would be read from
        // the wrong place.
        EXPECT_EQ(record.GetPos(), record.Size());
    }
}

TEST(NdlCompiler, AShortWriteAnywhereFailsTheCompilation) {
    // Builds a small index of two nets and answers whether it failed. The results of AddLine are
    // ignored on purpose: an error at any write must still show in Failed() after Finish.
    auto compile = [](TxStream& out) {
        TNdlCompiler compiler(out);
        compiler.BeginFile(2);
        for (const char* line :
             {"Zone,2,Europe,Somewhere,ZC,7-000-000-0000,9600,CM",
              "Host,5020,Net,Town,Op,7-095-111-0000,9600,CM", ",1,One,Town,Op,7-095-111-0001,9600,",
              "Host,5030,Net,Town,Op,7-095-333-0000,9600,CM", ",1,One,Town,Op,7-095-333-0001,9600,"})
            (void)compiler.AddLine(line);
        compiler.Finish();
        return compiler.Failed();
    };
    // A run without a limit gives the size from which the budgets are worked out.
    TxMemoryStream whole;
    ASSERT_FALSE(compile(whole));
    const auto size = static_cast<uint64_t>(whole.Size());
    // The header is written twice: the pending offset first, the net table's at the end.
    const uint64_t written = size + 4;
    // The budgets break the writing near the start, in the middle and close to the end. A budget
    // of size would hold the finished index, but still fails because the four rewritten bytes
    // count too.
    for (uint64_t budget :
         {uint64_t{0}, uint64_t{5}, uint64_t{8}, uint64_t{30}, size / 2, size - 20, size, written - 1}) {
        TFailingStream out(budget);
        EXPECT_TRUE(compile(out)) << "budget " << budget << " of " << written;
    }
    // The exact number of bytes succeeds, which proves that the last budget above failed for want
    // of a single byte.
    TFailingStream enough(written);
    EXPECT_FALSE(compile(enough));
}

TEST(NdlCompiler, TheNetTableIsOrderedByZoneThenNetAsTextThenFirstNode) {
    // Zones compare as numbers, so 10 comes after 2. Nets compare as text, which puts 100 before
    // 20, 20 before 5 and 5 before 5020. The two entries of net 5020 are then ordered by first
    // node, 1 before 5.
    std::vector<TNdlNetEntry> entries = {{10, 10, 0, 0}, {2, 5020, 5, 0}, {2, 5, 1, 0},  {2, 20, 1, 0},
                                         {2, 100, 1, 0}, {2, 5020, 1, 0}, {1, 300, 1, 0}};
    SortNetEntries(entries);
    std::vector<std::pair<int32_t, int32_t>> order;
    for (const TNdlNetEntry& e : entries) order.emplace_back(e.Net, e.FirstNode);
    const std::vector<std::pair<int32_t, int32_t>> expected = {{300, 1},  {100, 1},  {20, 1}, {5, 1},
                                                               {5020, 1}, {5020, 5}, {10, 0}};
    EXPECT_EQ(order, expected);
}
