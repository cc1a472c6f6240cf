// The Outbound Manager's round collects every node's files from the listing of the scan that
// gave it the tree: the files must be those that finding each name on the disk gives, and the
// busy flags of other programs must stop it as they stop a collection that looks at the disk.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "core/text/Format.h"
#include "engine/outbound/OutStatus.h"
#include "tests/engine/OutboundFixture.h"

namespace {

class OutRound : public OutboundTest {
protected:
    // An empty root without a zone directory beside it, and no outbound object that scanned the
    // last tree. Zone directories are scanned beside an existing root only.
    void FreshTree() {
        outbound_.reset();
        std::filesystem::remove_all(Root());
        std::filesystem::remove_all(Path("outb.003"));
        std::filesystem::create_directories(Root());
    }

    // The round: a fresh scan into the pass's cache, then the node's files under its flag.
    std::unique_ptr<TOutFileColl> CollectInRound(const TFidoAddress& addr, TOutFileInfoCache& pass) {
        std::unique_ptr<TOutNodeColl> tree = Out().GetOutColl(true, &pass);
        EXPECT_TRUE(tree);
        return Out().CollectNodeFiles(addr, 0xFFFF, true, &pass, nullptr);
    }

    // What is left of the flags: every ".bsy" in any case below the root and its zone dirs.
    std::vector<std::string> Flags() const {
        std::vector<std::string> found;
        for (const auto& top : std::filesystem::directory_iterator(dir_.Path()))
            if (top.is_directory())
                for (const auto& entry : std::filesystem::recursive_directory_iterator(top.path())) {
                    std::string ext = entry.path().extension().string();
                    if (ext == ".bsy" || ext == ".BSY" || ext == ".bSy")
                        found.push_back(entry.path().string());
                }
        return found;
    }
};

std::vector<std::string> Describe(const TOutFileColl* files) {
    std::vector<std::string> out;
    for (int64_t i = 0; files && i < files->Count(); ++i) {
        const TOutFile& f = *files->File(i);
        out.push_back(Format("%s code=%d action=%d size=%u time=%u attr=%u error=%u", f.Name, f.Code,
                             f.Action, f.Size, f.Time, f.Attr, f.ErrorCode));
    }
    return out;
}

TEST_F(OutRound, FilesOfAMixedCaseTreeAreThoseFoundOnTheDisk) {
    Write("files/a.zip", "aaaa");
    struct Case {
        const char* Title;
        TFidoAddress Node;
        std::vector<const char*> Files;
    };
    const Case cases[] = {
        {"lower case", Addr(2, 5020, 1), {"outb/139c0001.cut", "outb/139c0001.flo", "outb/139c0001.req"}},
        {"upper case", Addr(2, 5020, 2), {"outb/139C0002.OUT", "outb/139C0002.HLO", "outb/139C0002.HRQ"}},
        {"each its own", Addr(2, 5020, 3), {"outb/139c0003.Dut", "outb/139C0003.clo", "outb/139c0003.HUT"}},
        {"a point in a lower-case directory",
         Addr(2, 5020, 4, 7),
         {"outb/139c0004.pnt/00000007.out", "outb/139c0004.pnt/00000007.FLO"}},
        {"a zone directory", Addr(3, 1, 1), {"outb.003/00010001.out", "outb.003/00010001.dlo"}},
        // Two of one kind: the design's upper-case name is the one found first.
        {"one kind in two cases", Addr(2, 5020, 5), {"outb/139c0005.out", "outb/139C0005.OUT"}},
        // Point directories that differ only in case: the round looks at the disk as before.
        {"two point directories",
         Addr(2, 5020, 6, 1),
         {"outb/139c0006.pnt/00000001.out", "outb/139C0006.PNT/00000001.flo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        FreshTree();
        uint32_t age = 60;
        for (const char* rel : c.Files) {
            std::string name(rel);
            bool flow = name.back() == 'o' || name.back() == 'O';
            Write(rel, flow ? "^" + Path("files/a.zip") + "\r\n" + Path("files/missing.zip") + "\r\n" : "pkt",
                  age += 60);
        }
        std::vector<std::string> onDisk =
            Describe(Out().CollectNodeFiles(c.Node, 0xFFFF, false, nullptr, nullptr).get());
        ASSERT_FALSE(onDisk.empty());
        TOutFileInfoCache pass;
        EXPECT_EQ(Describe(CollectInRound(c.Node, pass).get()), onDisk);
        EXPECT_TRUE(Flags().empty()) << "the round's flag goes with its collection";
    }
}

// A flag of another program stops the round whether the scan listed it or it came since, in the
// cases binkd and Windows programs write and in one of its own; ours is gone afterwards, theirs
// stays.
TEST_F(OutRound, AForeignFlagInAnyCaseStopsTheRound) {
    struct Case {
        const char* Title;
        const char* Flag;
        bool BeforeTheScan;
    };
    const Case cases[] = {
        {"binkd's, listed", "outb/139c0001.bsy", true},
        {"binkd's, since", "outb/139c0001.bsy", false},
        {"a Windows program's, listed", "outb/139C0001.BSY", true},
        {"a Windows program's, since", "outb/139C0001.BSY", false},
        {"a case of its own, listed", "outb/139C0001.bSy", true},
        {"binkd's call flag, listed", "outb/139C0001.Csy", true},
        {"binkd's call flag, since", "outb/139c0001.csy", false},
        {"a call flag in upper case, since", "outb/139C0001.CSY", false},
    };
    const TFidoAddress node = Addr(2, 5020, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        outbound_.reset();
        std::filesystem::remove_all(Root());
        Write("outb/139C0001.OUT", "pkt");
        Write("outb/139c0001.flo", Path("outb/139C0001.OUT") + "\r\n");
        if (c.BeforeTheScan) Write(c.Flag, "4242\n");
        TOutFileInfoCache pass;
        std::unique_ptr<TOutNodeColl> tree = Out().GetOutColl(true, &pass);
        ASSERT_TRUE(tree);
        if (!c.BeforeTheScan) Write(c.Flag, "4242\n");
        EXPECT_EQ(Out().CollectNodeFiles(node, 0xFFFF, true, &pass, nullptr), nullptr);
        EXPECT_TRUE(Exists(c.Flag)) << "another program's flag is its own to remove";
        std::vector<std::string> left = Flags();
        std::erase(left, Path(c.Flag));
        EXPECT_TRUE(left.empty()) << left.front();
    }
}

TEST_F(OutRound, ARoundLeavesNoFlagOfOursAndTheOthersSeeOursWhileItHoldsIt) {
    Write("outb/139c0001.out", "pkt");
    Write("outb/139C0002.FLO", Path("outb/139c0001.out") + "\r\n");
    Write("outb/139c0003.pnt/00000004.out", "pkt");
    TOutFileInfoCache pass;
    std::unique_ptr<TOutNodeColl> tree = Out().GetOutColl(true, &pass);
    ASSERT_TRUE(tree);
    int64_t collected = 0;
    for (int64_t i = 0; i < tree->Count(); ++i) {
        const TOutNode& node = *tree->At(i);
        if (node.Status16 == 1u << OutOther) continue;
        EXPECT_TRUE(Out().CollectNodeFiles(node.Address, node.Status16, true, &pass, nullptr));
        ++collected;
    }
    EXPECT_EQ(collected, 3);
    EXPECT_TRUE(Flags().empty());
    EXPECT_TRUE(Exists("outb/139c0003.pnt")) << "the point directory holds the point's files";

    // While held the flag has both names, one file where the file system has hard links.
    ASSERT_TRUE(Out().TryLockNode(Addr(2, 5020, 2)));
    struct stat upper {};
    struct stat lower {};
    ASSERT_EQ(::stat(Path("outb/139C0002.BSY").c_str(), &upper), 0);
    ASSERT_EQ(::stat(Path("outb/139c0002.bsy").c_str(), &lower), 0);
    EXPECT_EQ(upper.st_ino, lower.st_ino);
    EXPECT_EQ(upper.st_nlink, 2u);
    Out().UnlockNode(Addr(2, 5020, 2));
    EXPECT_TRUE(Flags().empty());
}

// The release of a flag removes the directories that it leaves empty, up to the root: those a
// session's flag made for a node without files, and those whose files a session sent. The
// round's flag stands beside files the scan listed, which it leaves where they are.
TEST_F(OutRound, DirectoriesAFlagLeavesEmptyGoWithIt) {
    struct Case {
        const char* Title;
        TFidoAddress Node;
        const char* File; // the node's file before the flag is taken; none when empty
        bool SentBeforeRelease;
        std::vector<const char*> Gone;
        std::vector<const char*> Kept;
    };
    const Case cases[] = {
        {"a point without files", Addr(2, 5020, 1, 7), nullptr, false, {"outb/139c0001.pnt"}, {"outb"}},
        {"a point of another zone",
         Addr(3, 1, 1, 2),
         nullptr,
         false,
         {"outb.003/00010001.pnt", "outb.003"},
         {"outb"}},
        {"a point whose files were sent",
         Addr(2, 5020, 1, 7),
         "outb/139c0001.pnt/00000007.out",
         true,
         {"outb/139c0001.pnt"},
         {"outb"}},
        {"a node of another zone whose files were sent",
         Addr(3, 1, 1),
         "outb.003/00010001.OUT",
         true,
         {"outb.003"},
         {"outb"}},
        {"a point whose files stay",
         Addr(2, 5020, 1, 7),
         "outb/139c0001.pnt/00000007.out",
         false,
         {},
         {"outb/139c0001.pnt/00000007.out"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        FreshTree();
        if (c.File) Write(c.File, "pkt");
        ASSERT_TRUE(Out().TryLockNode(c.Node));
        if (c.SentBeforeRelease) std::filesystem::remove(Path(c.File));
        Out().UnlockNode(c.Node);
        for (const char* gone : c.Gone) EXPECT_FALSE(Exists(gone)) << gone;
        for (const char* kept : c.Kept) EXPECT_TRUE(Exists(kept)) << kept;
        EXPECT_TRUE(Flags().empty());
    }

    // The round over a tree of nodes in the root, a zone directory and point directories leaves
    // every directory and file as the scan found them, and no flag.
    outbound_.reset();
    std::filesystem::remove_all(Root());
    const std::vector<std::string> files = {"outb/139c0001.out", "outb/139c0001.pnt/00000007.OUT",
                                            "outb/139c0001.pnt/00000008.flo", "outb.003/00010001.hut",
                                            "outb.003/00010001.pnt/00000002.CLO"};
    for (const std::string& file : files) Write(file, "pkt");
    TOutFileInfoCache pass;
    std::unique_ptr<TOutNodeColl> tree = Out().GetOutColl(true, &pass);
    ASSERT_TRUE(tree);
    for (int64_t i = 0; i < tree->Count(); ++i)
        EXPECT_TRUE(Out().CollectNodeFiles(tree->At(i)->Address, 0xFFFF, true, &pass, nullptr));
    for (const std::string& file : files) EXPECT_EQ(Read(file), "pkt") << file;
    EXPECT_TRUE(Flags().empty());
}

// A twin name that another program took over for a flag of its own after ours went (binkd
// removing a stale one, then making its own) is not ours to remove.
TEST_F(OutRound, ATwinThatNamesAnotherFileIsSpared) {
    const TFidoAddress node = Addr(2, 5020, 1);
    ASSERT_TRUE(Out().TryLockNode(node));
    std::filesystem::remove(Path("outb/139c0001.bsy"));
    Write("outb/139c0001.bsy", "4242\n");
    Out().UnlockNode(node);
    EXPECT_FALSE(Exists("outb/139C0001.BSY"));
    EXPECT_EQ(Read("outb/139c0001.bsy"), "4242\n");
}

} // namespace
