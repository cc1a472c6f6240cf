/*
 * Runs the outbound's edits against real files in a temporary tree: lines are added to, marked in
 * and moved between flow lists, packets change flavour, empty lists are purged and nodes are
 * paused. A test lays files down with Write, makes its calls through Out(), then compares exact
 * bytes and directory entries. 5020 is hex 139C, so node 2:5020/1 has the base name 139C0001.
 * Lists laid down in lower case show that an edit finds the file that is there, since new ones get
 * upper-case names.
 */
#include <gtest/gtest.h>

#include <regex>

#include "core/threads/Thread.h"
#include "engine/outbound/FlowLists.h"
#include "engine/outbound/OutStatus.h"
#include "tests/engine/OutboundFixture.h"

namespace {

class OutEdit : public OutboundTest {
protected:
    // The caller owns the collection. A TMoveRequest stores just the raw pointer from get(), so
    // the collection has to live until MoveFiles returns.
    std::unique_ptr<TStringColl> Names(std::initializer_list<std::string> rels) const {
        auto names = std::make_unique<TStringColl>();
        for (const std::string& rel : rels) names->Add(Path(rel));
        return names;
    }
    // Sorting is needed because directory_iterator gives no fixed order. The order is by character
    // code, so upper case comes first: 139C0002.CLO before 139c0001.cut.
    std::vector<std::string> FilesIn(const std::string& rel) const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(Path(rel)))
            names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(OutEdit, AddToFlowListWritesPrefixesOnceIntoTheExistingCase) {
    Write("outb/139c0001.flo", "^" + Path("in/a.zip") + "\n");
    auto names = Names({"in/a.zip", "in/b.zip", "in/c.zip"});
    ASSERT_TRUE(Out().AddToFlowList(Addr(2, 5020, 1), *names, 2, OutNormalFlo));
    // a.zip is listed already, so it gets no second line and keeps its "^" although action 2 asks
    // for "#"; b.zip and c.zip are appended with "#". The old line's bare "\n" comes back as
    // "\r\n".
    EXPECT_EQ(Read("outb/139c0001.flo"),
              "^" + Path("in/a.zip") + "\r\n#" + Path("in/b.zip") + "\r\n#" + Path("in/c.zip") + "\r\n");
    EXPECT_FALSE(Exists("outb/139C0001.FLO"));
    // A new list gets the upper-case name, with the point directory made for it.
    ASSERT_TRUE(Out().AddToFlowList(Addr(2, 5020, 1, 10), *Names({"in/a.zip"}), 1, OutHoldFlo));
    // Point 10 is hex A, hence 0000000A inside the .PNT directory of node 139C0001.
    EXPECT_EQ(Read("outb/139C0001.PNT/0000000A.HLO"), "^" + Path("in/a.zip") + "\r\n");
    EXPECT_FALSE(Out().AddToFlowList(Addr(2, 5020, 1), TStringColl(), 0, OutNormalFlo));
}

// A sent file's lines are marked sent where they stand, in the list's own line ends, whatever
// their prefix and blanks; the other lines stay byte for byte.
TEST_F(OutEdit, UnlinkingMarksTheLinesSentAndKeepsOrDropsTheEmptiedList) {
    const std::string a = Path("in/a.zip");
    // The mark overwrites one character, so the list keeps its length: a prefix gives way to "~",
    // and a line without one loses the first character of its name, as "/x" turns into "~x".
    const std::string marked = "~" + a.substr(1);
    // "ba.zip" holds the name without being the file.
    const std::string others = "\n#" + Path("in/b.zip") + "\r\n" + Path("in/ba.zip") + "\r\n";
    // Three lines name the file: bare, after blanks and "^", and in upper case after a tab and
    // "#". All three must be marked, so names are matched without regard to case.
    Write("outb/139c0001.flo", a + "\r\n;note\r\n  ^" + a + others + "\t#" + Path("IN/A.ZIP") + "\r");
    ASSERT_TRUE(Out().UnlinkFromFlowList(Addr(2, 5020, 1), a, OutNormalFlo));
    EXPECT_EQ(Read("outb/139c0001.flo"),
              marked + "\r\n;note\r\n  ~" + a + others + "\t~" + Path("IN/A.ZIP") + "\r");
    // With every line marked the list holds no live line, and it stays (all flags off).
    ASSERT_TRUE(Out().UnlinkFromFlowList(Addr(2, 5020, 1), Path("in/b.zip"), OutNormalFlo));
    ASSERT_TRUE(Out().UnlinkFromFlowList(Addr(2, 5020, 1), Path("in/ba.zip"), OutNormalFlo));
    EXPECT_TRUE(FlowListIsEmpty(Path("outb/139c0001.flo")));
    EXPECT_FALSE(Out().UnlinkFromFlowList(Addr(2, 5020, 3), a, OutNormalFlo)) << "no such list";

    Write("outb/139c0002.flo", Path("in/a.zip") + "\r\n");
    auto names = Names({"in/a.zip"});
    TOutbound::TMoveRequest request;
    request.Names = names.get();
    request.SrcAddr = Addr(2, 5020, 2);
    request.SrcStat = OutNormalFlo;
    // The request has no DstAddr, so the name just leaves the source list. That was the last live
    // line, and with DropEmpty the list is deleted instead of staying with a marked line.
    request.DropEmpty = true;
    ASSERT_TRUE(Out().MoveFiles(request));
    EXPECT_FALSE(Exists("outb/139c0002.flo"));
    EXPECT_FALSE(Out().UnlinkFromFlowList(Addr(2, 5020, 1), Path("in/a.zip"), OutCrashPkt));
}

TEST_F(OutEdit, FinalisingCarriesOutTheActions) {
    Write("in/kill.zip", "k");
    Write("in/trunc.zip", "tttt");
    Write("in/keep.zip", "p");
    Write("outb/139c0001.clo",
          "^" + Path("in/kill.zip") + "\r\n#" + Path("in/trunc.zip") + "\r\n" + Path("in/keep.zip") + "\r\n");
    auto names = Names({"in/kill.zip", "in/trunc.zip", "in/keep.zip"});
    TOutbound::TMoveRequest request;
    request.Names = names.get();
    request.SrcAddr = Addr(2, 5020, 1);
    request.SrcStat = OutCrashFlo;
    // With HardCore the move also does what each prefix orders: "^" deletes the file, "#" cuts it
    // to zero bytes, and a line without a prefix leaves it alone.
    request.HardCore = true;
    ASSERT_TRUE(Out().MoveFiles(request));
    EXPECT_FALSE(Exists("in/kill.zip"));
    EXPECT_EQ(std::filesystem::file_size(Path("in/trunc.zip")), 0u);
    EXPECT_TRUE(Exists("in/keep.zip"));
    EXPECT_FALSE(Exists("outb/139c0001.clo"));
}

TEST_F(OutEdit, ChangingFlavourMovesLinesAndPackets) {
    Write("outb/139c0001.hlo", Path("in/a.zip") + "\r\n" + Path("in/b.zip") + "\r\n");
    ASSERT_TRUE(Out().ChangeFileFlavour(Addr(2, 5020, 1), Path("in/b.zip"), OutHoldFlo, OutCrashFlo));
    EXPECT_EQ(Read("outb/139c0001.hlo"), Path("in/a.zip") + "\r\n");
    EXPECT_EQ(Read("outb/139C0001.CLO"), Path("in/b.zip") + "\r\n");

    // A crash packet to normal: a free random name beside it and a "^" line in the normal list.
    Write("outb/139c0002.cut", std::string(60, '\0'));
    ASSERT_TRUE(
        Out().ChangeFileFlavour(Addr(2, 5020, 2), Path("outb/139c0002.cut"), OutCrashPkt, OutNormalPkt))
        << GetErrorMsg();
    EXPECT_FALSE(Exists("outb/139c0002.cut"));
    // The smatch below keeps iterators into this string, so it must be a named variable that
    // outlives m.
    std::string list = Read("outb/139C0002.FLO");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(list, m, std::regex("\\^(.*/([0-9A-F]{8}\\.PKT))\r\n"))) << list;
    EXPECT_TRUE(std::filesystem::exists(m[1].str()));
    EXPECT_EQ(std::filesystem::path(m[1].str()).parent_path(), Root());
}

TEST_F(OutEdit, ReaddressingAPacketThatCannotBeListedLosesNothing) {
    Write("outb/139c0001.cut", "packet");
    // The destination list cannot be written: a directory stands where it would be.
    std::filesystem::create_directories(Path("outb/139C0002.CLO"));
    auto names = Names({"outb/139c0001.cut"});
    TOutbound::TMoveRequest request;
    request.Names = names.get();
    request.SrcAddr = Addr(2, 5020, 1);
    TFidoAddress dst = Addr(2, 5020, 2);
    request.DstAddr = &dst;
    request.SrcStat = OutCrashPkt;
    request.DstStat = OutCrashPkt;
    ASSERT_FALSE(Out().MoveFiles(request));
    EXPECT_EQ(Read("outb/139c0001.cut"), "packet");
    EXPECT_EQ(FilesIn("outb"), (std::vector<std::string>{"139C0002.CLO", "139c0001.cut"}));
    EXPECT_FALSE(GetErrorMsg().empty());
}

TEST_F(OutEdit, ReaddressingMovesLinesToTheOtherNode) {
    Write("outb/139c0001.flo", "#" + Path("in/a.zip") + "\r\n");
    Write("outb.003/00010001.flo", Path("in/old.zip") + "\r\n");
    auto names = Names({"in/a.zip"});
    TOutbound::TMoveRequest request;
    request.Names = names.get();
    request.SrcAddr = Addr(2, 5020, 1);
    TFidoAddress dst = Addr(3, 1, 1);
    request.DstAddr = &dst;
    request.SrcStat = OutNormalFlo;
    request.DstStat = OutNormalFlo;
    ASSERT_TRUE(Out().MoveFiles(request));
    EXPECT_FALSE(Exists("outb/139c0001.flo"));
    // Zone 3 has its own directory outb.003, where net 1, node 1 gives 00010001. The line keeps
    // its "#" and goes after the one already there.
    EXPECT_EQ(Read("outb.003/00010001.flo"), Path("in/old.zip") + "\r\n#" + Path("in/a.zip") + "\r\n");
}

TEST_F(OutEdit, AListOfANodeThatAnotherHoldsIsNeverRewritten) {
    const std::string before = Path("in/a.zip") + "\r\n";
    Write("outb/139c0001.flo", before);
    Write("outb/139c0001.bsy");
    EXPECT_FALSE(Out().AddToFlowList(Addr(2, 5020, 1), *Names({"in/b.zip"}), 0, OutNormalFlo));
    EXPECT_FALSE(Out().UnlinkFromFlowList(Addr(2, 5020, 1), Path("in/a.zip"), OutNormalFlo));
    EXPECT_NE(GetErrorMsg().find("busy"), std::string::npos);
    EXPECT_EQ(Read("outb/139c0001.flo"), before);
    // Our own session's flag lets it edit.
    std::filesystem::remove(Path("outb/139c0001.bsy"));
    ASSERT_TRUE(Out().TryLockNode(Addr(2, 5020, 1)));
    EXPECT_TRUE(Out().UnlinkFromFlowList(Addr(2, 5020, 1), Path("in/a.zip"), OutNormalFlo));
    Out().UnlockNode(Addr(2, 5020, 1));
}

TEST_F(OutEdit, PurgeDeletesEmptyListsAndTheRequest) {
    Write("outb/139C0001.PNT/00000001.flo", "~" + Path("in/sent.zip") + "\r\n");
    Write("outb/139C0001.PNT/00000001.hlo", "");
    Write("outb/139C0001.PNT/00000001.clo", Path("in/live.zip") + "\r\n");
    Write("outb/139C0001.PNT/00000001.req", "file\r\n");
    // The .flo holds just a sent line and the .hlo nothing, so both count as empty and go with the
    // .req; the .clo has a live line and stays.
    Out().PurgeFlowLists(Addr(2, 5020, 1, 1), true);
    EXPECT_EQ(FilesIn("outb/139C0001.PNT"), std::vector<std::string>{"00000001.clo"});
    std::filesystem::remove(Path("outb/139C0001.PNT/00000001.clo"));
    // No file is left to delete, yet this purge removes the empty point directory. It stops there:
    // the root stays.
    Out().PurgeFlowLists(Addr(2, 5020, 1, 1), true);
    EXPECT_FALSE(Exists("outb/139C0001.PNT"));
    EXPECT_TRUE(Exists("outb"));
}

TEST_F(OutEdit, DeletingASentFileRemovesEmptiedOutboundDirectories) {
    Write("outb.003/00010001.pnt/00000002.out");
    Write("in/file.zip");
    EXPECT_TRUE(Out().DeleteSentFile(Path("outb.003/00010001.pnt/00000002.out")));
    EXPECT_FALSE(Exists("outb.003/00010001.pnt"));
    EXPECT_TRUE(Out().DeleteSentFile(Path("in/file.zip")));
    EXPECT_TRUE(Exists("in"));
    EXPECT_FALSE(Out().DeleteSentFile(Path("in/file.zip")));
}

TEST_F(OutEdit, PauseMarkers) {
    EXPECT_FALSE(Out().IsNodePaused(Addr(2, 5020, 1)));
    ASSERT_TRUE(Out().PauseNode(Addr(2, 5020, 1)));
    EXPECT_TRUE(Exists("outb/139C0001.UDL"));
    EXPECT_TRUE(Out().IsNodePaused(Addr(2, 5020, 1)));
    ASSERT_TRUE(Out().UnpauseNode(Addr(2, 5020, 1)));
    EXPECT_FALSE(Out().IsNodePaused(Addr(2, 5020, 1)));
    // A marker written by hand in lower case counts too, so the pause state is read from the disk
    // and not remembered from PauseNode.
    Write("outb/139c0001.udl");
    EXPECT_TRUE(Out().IsNodePaused(Addr(2, 5020, 1)));
}

} // namespace
