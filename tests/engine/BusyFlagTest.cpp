#include <gtest/gtest.h>
#include <unistd.h>

#include "core/threads/Thread.h"
#include "engine/outbound/LockFiles.h"
#include "engine/outbound/OutStatus.h"
#include "tests/engine/OutboundFixture.h"

namespace {

class BusyFlags : public OutboundTest {};

TEST_F(BusyFlags, AFlagIsMadeInBothCasesAndGoesWithItsOwner) {
    const TFidoAddress node = Addr(2, 5020, 1);
    bool held = false;
    EXPECT_TRUE(Out().LockNode(node, held, 1));
    EXPECT_TRUE(held);
    EXPECT_TRUE(Exists("outb/139C0001.BSY"));
    EXPECT_TRUE(Exists("outb/139c0001.bsy"));
    // Held by this process: not made again, for the same owner or another.
    EXPECT_FALSE(Out().LockNode(node, held, 1));
    EXPECT_TRUE(held);
    EXPECT_FALSE(Out().LockNode(node, held, 2));
    EXPECT_TRUE(held);
    // Another owner's release, and a second release, leave the flag alone.
    Out().UnlockNode(node, 2);
    EXPECT_TRUE(Exists("outb/139C0001.BSY"));
    Out().UnlockNode(node, 1);
    EXPECT_FALSE(Exists("outb/139C0001.BSY"));
    EXPECT_FALSE(Exists("outb/139c0001.bsy"));
    EXPECT_TRUE(Out().TryLockNode(node, 2));
    Out().UnlockNode(node, 1);
    EXPECT_TRUE(Exists("outb/139C0001.BSY"));
    Out().UnlockNode(node, 2);
}

TEST_F(BusyFlags, AForeignFlagInAnyCaseKeepsUsOutForFiveSeconds) {
    const TFidoAddress node = Addr(2, 5020, 1, 7);
    for (const char* foreign : {"outb/139c0001.pnt/00000007.bsy", "outb/139C0001.PNT/00000007.BSY",
                                "outb/139C0001.PNT/00000007.bSy"}) {
        SCOPED_TRACE(foreign);
        outbound_.reset();
        std::filesystem::remove_all(Root());
        Write(foreign);
        bool held = true;
        EXPECT_FALSE(Out().LockNode(node, held));
        EXPECT_FALSE(held);
        EXPECT_EQ(GetErrorMsg(), "");
        // The other program ends; for five seconds the node is still reported busy.
        std::filesystem::remove(Path(foreign));
        TickCounter += 5 * 20;
        EXPECT_FALSE(Out().LockNode(node, held));
        TickCounter += 2;
        EXPECT_TRUE(Out().LockNode(node, held));
        EXPECT_TRUE(held);
        Out().UnlockNode(node);
        // The point directory made for the flag goes with it.
        EXPECT_FALSE(std::filesystem::exists(Path(foreign)));
    }
}

// A copy of the program that was killed leaves its flag behind, with its mark and no flock: the
// next copy takes it over at once. A flag in use, or one of another program, keeps us out.
TEST_F(BusyFlags, AFlagLeftByAKilledCopyIsTakenOverOthersAreNot) {
    struct Case {
        const char* What;
        const char* Content;
        bool HeldByALiveCopy;
        bool Taken;
        // Its twin is a second name of the same file, as flags are made where hard links work.
        bool Linked = false;
    };
    const Case cases[] = {
        {"left by a killed copy", "2147483 kelvo\n", false, true},
        {"left by a killed copy, linked", "2147483 kelvo\n", false, true, true},
        {"held by a live copy", nullptr, true, false},
        {"binkd's, with its pid", "2147483\n", false, false},
        {"another program's, empty", "", false, false},
        {"a mark that is not ours", "x kelvo\n", false, false},
    };
    const TFidoAddress node = Addr(2, 5020, 1);
    const std::string mine = std::to_string(::getpid()) + " kelvo\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        outbound_.reset();
        std::filesystem::remove_all(Root());
        std::unique_ptr<TLockFile> live;
        if (c.HeldByALiveCopy) {
            live = std::make_unique<TLockFile>(Path("outb/139C0001.BSY"), false);
            ASSERT_TRUE(live->Held());
        } else {
            Write("outb/139C0001.BSY", c.Content);
            if (c.Linked)
                std::filesystem::create_hard_link(Path("outb/139C0001.BSY"), Path("outb/139c0001.bsy"));
            else
                Write("outb/139c0001.bsy", c.Content);
        }
        const std::string before = Read("outb/139C0001.BSY");
        bool held = false;
        EXPECT_EQ(Out().LockNode(node, held), c.Taken);
        EXPECT_EQ(held, c.Taken);
        if (!c.Taken) {
            EXPECT_EQ(Read("outb/139C0001.BSY"), before);
            continue;
        }
        EXPECT_EQ(Read("outb/139C0001.BSY"), mine);
        EXPECT_EQ(Read("outb/139c0001.bsy"), mine);
        Out().UnlockNode(node);
        EXPECT_FALSE(Exists("outb/139C0001.BSY"));
        EXPECT_FALSE(Exists("outb/139c0001.bsy"));
    }
}

TEST_F(BusyFlags, FlagsOfSessionsOfOursAreNotStaleAndShowInTheScan) {
    const TFidoAddress node = Addr(2, 5020, 1);
    ASSERT_TRUE(Out().TryLockNode(node));
    std::unique_ptr<TOutNodeColl> nodes = Out().GetOutColl(false);
    ASSERT_TRUE(nodes);
    EXPECT_EQ(nodes->At(0)->Status16, 1u << OutBusy);
    // A collection that wants the flag gets nothing while another owner holds it.
    Write("outb/139c0001.out", "pkt");
    EXPECT_EQ(Out().CollectNodeFiles(node, 0xFFFF, true, nullptr, nullptr)->Count(), 1);
    Out().UnlockNode(node);
    Write("outb/139c0001.bsy");
    EXPECT_EQ(Out().CollectNodeFiles(node, 0xFFFF, true, nullptr, nullptr), nullptr);
}

// binkd's call flag (".csy", pid and LF) stands from its connect until its busy flag takes over:
// while it is younger than MaxBsyAge the node is busy for our sessions, polls and flow-list
// edits, and our attempt leaves no flag of ours behind.
TEST_F(BusyFlags, ACallFlagOfBinkdInAnyCaseKeepsUsOutUntilItGoesStale) {
    struct TCallFlagCase {
        const char* Flag;
        TFidoAddress Node;
        uint32_t Age;
        bool Busy;
    };
    const TCallFlagCase cases[] = {
        {"outb/139c0001.csy", Addr(2, 5020, 1), 60, true},
        {"outb/139C0001.CSY", Addr(2, 5020, 1), 60, true},
        {"outb/139c0001.pnt/00000007.csy", Addr(2, 5020, 1, 7), 60, true},
        {"outb.003/00010001.csy", Addr(3, 1, 1), 480 * 60 - 10, true},
        {"outb/139c0001.csy", Addr(2, 5020, 1), 480 * 60 + 10, false},
        // Another node's flag is not this one's.
        {"outb/139c0002.csy", Addr(2, 5020, 1), 60, false},
    };
    for (const TCallFlagCase& c : cases) {
        SCOPED_TRACE(c.Flag);
        outbound_.reset();
        std::filesystem::remove_all(Root());
        std::filesystem::remove_all(Path("outb.003"));
        Write(c.Flag, "4242\n", c.Age);
        Write("files/a.zip");
        TStringColl names;
        names.Add(Path("files/a.zip"));
        bool held = true;
        EXPECT_EQ(Out().LockNode(c.Node, held), !c.Busy);
        EXPECT_EQ(held, !c.Busy);
        EXPECT_EQ(Out().AddToFlowList(c.Node, names, OutActNone, OutNormalFlo), !c.Busy);
        if (!c.Busy) {
            Out().UnlockNode(c.Node);
            continue;
        }
        EXPECT_FALSE(FindOutboundFile(Out().Paths(), c.Node, OutBusy).has_value());
        EXPECT_TRUE(Exists(c.Flag)) << "binkd's flag is binkd's to remove";
        // binkd has got past the address exchange, or ended: once the retry time is over, ours.
        std::filesystem::remove(Path(c.Flag));
        TickCounter += 6 * 20;
        EXPECT_TRUE(Out().LockNode(c.Node, held));
        Out().UnlockNode(c.Node);
    }
}

// One pass of the Outbound Manager lists a directory once for all its nodes: flags that another
// program had made in a case of its own when the directory was listed, and flags in either case
// that come after, still keep us out, and the nodes' files are found in the case they have.
TEST_F(BusyFlags, ACollectionPassListingTheDirectoryOnceStillSeesEveryFlag) {
    Write("outb/139c0001.out");
    Write("outb/139C0002.bSy");
    Write("outb/139c0003.Csy", "4242\n");
    Write("outb/139c0005.flo", Path("outb/139c0005.flo") + "\r\n");
    TOutFileInfoCache pass;
    const uint16_t all = 0x3FF;
    std::unique_ptr<TOutFileColl> files = Out().CollectNodeFiles(Addr(2, 5020, 1), all, true, &pass, nullptr);
    ASSERT_TRUE(files);
    ASSERT_EQ(files->Count(), 1);
    EXPECT_EQ(files->File(0)->Name, Path("outb/139c0001.out"));
    EXPECT_FALSE(Exists("outb/139C0001.BSY")) << "the flag goes when the collection ends";
    // Made after the listing: binkd's lower case, a Windows program's upper case.
    Write("outb/139c0004.bsy");
    Write("outb/139C0006.BSY");
    struct Case {
        TFidoAddress Node;
        bool Free;
    };
    const Case cases[] = {{Addr(2, 5020, 2), false}, {Addr(2, 5020, 3), false}, {Addr(2, 5020, 4), false},
                          {Addr(2, 5020, 5), true},  {Addr(2, 5020, 6), false}, {Addr(2, 5020, 7), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(FidoAddrStr(c.Node));
        bool held = true;
        EXPECT_EQ(Out().LockNode(c.Node, held, 1, &pass.Names()), c.Free);
        EXPECT_EQ(held, c.Free);
        if (c.Free) Out().UnlockNode(c.Node, 1);
    }
    EXPECT_TRUE(Exists("outb/139C0002.bSy"));
    EXPECT_FALSE(Exists("outb/139c0004.BSY")) << "no flag of ours beside binkd's";
    files = Out().CollectNodeFiles(Addr(2, 5020, 5), all, true, &pass, nullptr);
    ASSERT_TRUE(files);
    EXPECT_EQ(files->Count(), 1);
}

TEST_F(BusyFlags, SimpleFlagsArePlainFilesRemovedOnRelease) {
    TOutboundSettings settings;
    settings.Paths = {Root(), 2};
    settings.SimpleBsy = true;
    outbound_ = std::make_unique<TOutbound>(std::move(settings));
    ASSERT_TRUE(Out().TryLockNode(Addr(3, 1, 1)));
    EXPECT_TRUE(std::filesystem::is_regular_file(Path("outb.003/00010001.BSY")));
    outbound_.reset();
    EXPECT_FALSE(Exists("outb.003"));
}

} // namespace
