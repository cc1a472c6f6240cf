/*
 * Checks how a scan turns the outbound tree into nodes with status bits, weights, sizes and times,
 * and which files are then collected for one node. Tests lay down files of a chosen age, scan with
 * GetOutColl and compare the nodes found. File ages count back from Now and the tests advance
 * TickCounter themselves, so stale files and an expired cache need no waiting. The outbound object
 * keeps its last scan, so a test that changes the tree by hand must call MarkDirty, advance
 * TickCounter or reset outbound_ before a new scan sees it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/outbound/OutStatus.h"
#include "tests/engine/OutboundFixture.h"

namespace {

struct TFileSpec {
    const char* Rel;
    // Seconds before Now; the age decides whether the scan takes a busy flag or an answer list for
    // stale.
    uint32_t Age = 60;
};

struct TNodeSpec {
    const char* Addr; // "z:n/f.p", or the path below the temporary directory of an unknown file
    uint16_t StatusSet;
};

struct TScanCase {
    const char* Title;
    std::vector<TFileSpec> Files;
    std::vector<TNodeSpec> Nodes;
    std::vector<const char*> Gone; // removed by the scan as stale
};

constexpr uint16_t Bit(int code) {
    return static_cast<uint16_t>(1u << code);
}

class OutScan : public OutboundTest {};

TEST_F(OutScan, TreesScanIntoNodesFlavoursAndWeights) {
    const uint32_t stale = 480 * 60 + 10;
    // In the last row README.OUT, 13xc0001.flo and the nine-digit point name have known
    // extensions, but their names are not eight hex digits, so the scan leaves them out
    // altogether. The .udl and .pkt files map to OutOther and are listed as unknown.
    std::vector<TScanCase> cases = {
        {"upper and lower case names of one node",
         {{"outb/139C0001.CUT"}, {"outb/139c0001.flo"}, {"outb/139c0001.Hlo"}},
         {{"2:5020/1", Bit(OutCrashPkt) | Bit(OutNormalFlo) | Bit(OutHoldFlo)}},
         {}},
        {"zone and point directories",
         {{"outb.001/00010002.out"},
          {"outb/139C0001.PNT/0000000A.DLO"},
          {"outb.1000/00030004.REQ"},
          {"outb/139c0001.pnt/0000000b.hut"}},
         {{"1:1/2", Bit(OutNormalPkt)},
          {"2:5020/1.10", Bit(OutDirectFlo)},
          {"2:5020/1.11", Bit(OutHoldPkt)},
          {"4096:3/4", Bit(OutRequest)}},
         {}},
        {"request answers, a foreign busy flag, a stale one and a stale answer list",
         {{"outb/139c0001.hrq"},
          {"outb/139c0001.bsy"},
          {"outb/139c0002.bsy", stale},
          {"outb/139c0002.flo"},
          {"outb/139c0003.hrq", 259200 + 10}},
         {{"2:5020/1", Bit(OutRequestFlo) | Bit(OutBusy)}, {"2:5020/2", Bit(OutNormalFlo)}},
         {"outb/139c0002.bsy", "outb/139c0003.hrq"}},
        {"unknown files and names that are no node's",
         {{"outb/README.OUT"},
          {"outb/139c0001.udl"},
          {"outb/0123abcd.pkt"},
          {"outb/13xc0001.flo"},
          {"outb/139c0001.pnt/123456789.flo"}},
         {{"outb/0123abcd.pkt", Bit(OutOther)}, {"outb/139c0001.udl", Bit(OutOther)}},
         {}},
    };
    for (const TScanCase& c : cases) {
        SCOPED_TRACE(c.Title);
        std::filesystem::remove_all(dir_.Path());
        std::filesystem::create_directories(Root());
        // Dropping the object drops its cached scan too; otherwise the tree of the case before
        // could answer.
        outbound_.reset();
        for (const TFileSpec& f : c.Files) Write(f.Rel, "data", f.Age);
        std::unique_ptr<TOutNodeColl> nodes = Out().GetOutColl(true);
        ASSERT_TRUE(nodes);
        std::vector<std::string> unknown;
        std::vector<std::pair<std::string, uint16_t>> got, want;
        for (int64_t i = 0; i < nodes->Count(); ++i) {
            const TOutNode& n = *nodes->At(i);
            EXPECT_EQ(n.Attr, OutNodeWeight(n.Status16));
            // Zone -1 marks a file that belongs to no node, so it is compared by its path; a real
            // node is compared by its address.
            if (n.Address.Zone == -1)
                got.emplace_back(std::filesystem::relative(n.Name, dir_.Path()).string(), n.Status16);
            else
                got.emplace_back(FidoAddrStr(n.Address), n.Status16);
        }
        for (const TNodeSpec& n : c.Nodes) want.emplace_back(n.Addr, n.StatusSet);
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        for (const char* gone : c.Gone) EXPECT_FALSE(Exists(gone)) << gone;
        // Without the unknown files only the nodes remain.
        std::unique_ptr<TOutNodeColl> known = Out().GetOutColl(false);
        for (int64_t i = 0; known && i < known->Count(); ++i) EXPECT_NE(known->At(i)->Address.Zone, -1);
    }
}

TEST_F(OutScan, SizesAndTimesAddUpPerNode) {
    Write("outb/139c0001.cut", std::string(100, 'a'), 300);
    Write("outb/139c0001.flo", std::string(20, 'b'), 100);
    std::unique_ptr<TOutNodeColl> nodes = Out().GetOutColl(false);
    ASSERT_TRUE(nodes);
    ASSERT_EQ(nodes->Count(), 1);
    EXPECT_EQ(nodes->At(0)->Size, 120u);
    // Sizes are summed, 100 + 20, but the time is that of the newest file, 100 seconds old against
    // 300.
    EXPECT_EQ(nodes->At(0)->Time, Now - 100);
}

TEST_F(OutScan, CachedTreeIsRescannedAfterTwentySecondsOrAnEdit) {
    EXPECT_EQ(Out().GetOutColl(true), nullptr);
    Write("outb/139c0001.cut");
    // Within 20 seconds the cached (empty) tree answers.
    TickCounter += 19 * 20;
    EXPECT_EQ(Out().GetOutColl(true), nullptr);
    // Twenty ticks make a second here: 19 seconds have passed, and two more make 21, past the
    // limit, so the next call finds the packet.
    TickCounter += 2 * 20;
    ASSERT_TRUE(Out().GetOutColl(true));
    Write("outb/139c0002.cut");
    // Node 2 is on the disk but no tick has passed since the rescan, so the cache still answers
    // with one node.
    EXPECT_EQ(Out().GetOutColl(true)->Count(), 1);
    TStringColl names;
    names.Add(Path("in/file.zip"));
    ASSERT_TRUE(Out().AddToFlowList(Addr(2, 5020, 3), names, 0, OutNormalFlo));
    // The edit made the cache stale at once: the new scan finds node 3's list and also node 2,
    // missed before.
    EXPECT_EQ(Out().GetOutColl(true)->Count(), 3);
}

TEST_F(OutScan, MissingRootScansEmptyAndSaysWhy) {
    std::filesystem::remove_all(Root());
    EXPECT_EQ(Out().GetOutColl(true), nullptr);
    // The zone directories beside a missing root are not looked at either.
    Write("outb.003/00010001.cut");
    // Without this the null below could be the cached answer of the scan before.
    Out().MarkDirty();
    EXPECT_EQ(Out().GetOutColl(true), nullptr);
}

// A point or zone directory that is a symbolic link points out of the tree: the scan lists
// nothing there and deletes nothing there, however stale it looks, and says so once per link.
TEST_F(OutScan, SymbolicLinksOfPointAndZoneDirectoriesAreNotFollowed) {
    const uint32_t stale = 480 * 60 + 10;
    // The names fit the places of both links, 00000001 as a point and 00010001 as net 1, node 1,
    // so a scan that followed a link would pick them up.
    for (const char* rel : {"elsewhere/00000001.bsy", "elsewhere/00000002.hrq", "elsewhere/00010001.bsy"})
        Write(rel, "x", stale);
    Write("elsewhere/00010002.cut");
    Write("outb/139c0003.cut");
    std::filesystem::create_directory_symlink(Path("elsewhere"), Path("outb/139c0001.pnt"));
    std::filesystem::create_directory_symlink(Path("elsewhere"), Path("outb.003"));
    std::vector<std::string> reports;
    TOutboundSettings settings;
    settings.Paths = {Root(), 2};
    settings.Now = [] { return Now; };
    settings.Report = [&reports](const std::string& text) { reports.push_back(text); };
    outbound_ = std::make_unique<TOutbound>(std::move(settings));

    for (int scan = 0; scan < 2; ++scan) {
        Out().MarkDirty();
        std::unique_ptr<TOutNodeColl> nodes = Out().GetOutColl(true);
        ASSERT_TRUE(nodes);
        ASSERT_EQ(nodes->Count(), 1);
        EXPECT_EQ(nodes->At(0)->Address, Addr(2, 5020, 3));
    }
    for (const char* rel : {"elsewhere/00000001.bsy", "elsewhere/00000002.hrq", "elsewhere/00010001.bsy"})
        EXPECT_TRUE(Exists(rel)) << rel;
    // Two scans met two links each, so reporting on every scan would give four messages.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], "Outbound: " + Path("outb/139c0001.pnt") + " is a symbolic link, not scanned");
    EXPECT_EQ(reports[1], "Outbound: " + Path("outb.003") + " is a symbolic link, not scanned");
}

TEST_F(OutScan, CollectedFilesOfANode) {
    Write("in/a.zip", "aaaa");
    Write("in/b.zip", "bb");
    Write("outb/139c0001.cut", "pkt");
    Write("outb/139C0001.FLO", "^" + Path("in/a.zip") + "\r\n#" + Path("in/b.zip") + "\r\n~" +
                                   Path("in/c.zip") + "\r\n;comment\r\n" + Path("in/missing.zip") + "\n");
    Write("outb/139c0001.req", "files\r\n");
    std::unique_ptr<TOutFileColl> files =
        Out().CollectNodeFiles(Addr(2, 5020, 1), 0xFFFF, false, nullptr, nullptr);
    ASSERT_TRUE(files);
    // One packet, three of the five list lines and the request: the "~" line and the comment give
    // no file, while the missing one is kept with an error code.
    ASSERT_EQ(files->Count(), 5);
    struct Want {
        std::string Name;
        int32_t Code;
        uint8_t Action;
        bool Error;
    } want[] = {{Path("outb/139c0001.cut"), OutCrashPkt, 1, false},
                {Path("in/a.zip"), OutNormalFlo, 1, false},
                {Path("in/b.zip"), OutNormalFlo, 2, false},
                {Path("in/missing.zip"), OutNormalFlo, 0, true},
                {Path("outb/139c0001.req"), OutRequest, 0, false}};
    for (size_t i = 0; i < std::size(want); ++i) {
        const TOutFile& f = *files->File(static_cast<int64_t>(i));
        EXPECT_EQ(f.Name, want[i].Name);
        EXPECT_EQ(f.Code, want[i].Code);
        EXPECT_EQ(f.Action, want[i].Action);
        EXPECT_EQ(f.ErrorCode != 0, want[i].Error) << f.Name;
    }
    // Only the codes asked for.
    files = Out().CollectNodeFiles(Addr(2, 5020, 1), 1 << OutRequest, false, nullptr, nullptr);
    ASSERT_TRUE(files);
    EXPECT_EQ(files->Count(), 1);

    // A node's recalculation: the missing file marks it, placeholders stand for kinds without
    // files.
    TOutNode node;
    node.Address = Addr(2, 5020, 1);
    // The tree has no hold packet and only the normal list is collected, so Recalc has to make up
    // an entry for OutHoldPkt: three listed files and one placeholder give four.
    node.Status16 = Bit(OutNormalFlo) | Bit(OutHoldPkt);
    node.Files = Out().CollectNodeFiles(Addr(2, 5020, 1), 1 << OutNormalFlo, false, nullptr, nullptr);
    node.Recalc();
    EXPECT_TRUE(node.Status16 & Bit(OutNodeError));
    // 4 bytes of a.zip and 2 of b.zip; the missing file adds nothing.
    EXPECT_EQ(node.Size, 6u);
    EXPECT_EQ(node.Files->Count(), 4);
    EXPECT_EQ(node.Files->File(3)->Code, OutHoldPkt);
    EXPECT_EQ(node.StatusText(), "E   NH ");
}

} // namespace
