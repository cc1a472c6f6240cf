/*
 * Exercises one outbound from several threads, racing for a node lock and scanning while flow
 * lists grow, then checks how duplicate file names are dropped. Each threaded test joins its
 * threads before it checks the result.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/outbound/OutStatus.h"
#include "tests/engine/OutboundFixture.h"

namespace {

class OutboundThreads : public OutboundTest {};

TEST_F(OutboundThreads, OfLinesRacingForOneNodeExactlyOneGetsIt) {
    // Out() creates the outbound on first use without a lock, so it has to exist before the
    // threads start.
    Out();
    constexpr int Lines = 8;
    std::atomic<int> created{0};
    std::vector<std::thread> lines;
    for (int line = 0; line < Lines; ++line)
        lines.emplace_back([&, line] {
            if (Out().TryLockNode(Addr(2, 5020, 1), static_cast<TBusyOwner>(line + 1))) ++created;
        });
    for (std::thread& t : lines) t.join();
    EXPECT_EQ(created.load(), 1);
    // Every owner unlocks, the seven losers included, since the test does not record who won.
    for (int line = 0; line < Lines; ++line)
        Out().UnlockNode(Addr(2, 5020, 1), static_cast<TBusyOwner>(line + 1));
    EXPECT_FALSE(Exists("outb/139C0001.BSY"));
}

TEST_F(OutboundThreads, ScansAndEditsFromSeveralThreads) {
    Out();
    std::atomic<bool> stop{false};
    std::thread scanner([&] {
        while (!stop.load()) (void)Out().GetOutColl(true);
    });
    for (int i = 1; i <= 50; ++i) {
        TStringColl names;
        names.Add(Path("in/f" + std::to_string(i)));
        ASSERT_TRUE(Out().AddToFlowList(Addr(2, 5020, i), names, OutActKill, OutNormalFlo));
    }
    stop = true;
    scanner.join();
    // Each of the 50 edits names its own node, so a lost edit would lower this count.
    std::unique_ptr<TOutNodeColl> nodes = Out().GetOutColl(true);
    ASSERT_TRUE(nodes);
    EXPECT_EQ(nodes->Count(), 50);
}

TEST(OutFiles, DuplicatesWithoutRegardToCaseAreDropped) {
    TOutFileColl files;
    for (const char* name : {"/a/One.zip", "/a/two.zip", "/a/ONE.ZIP", "/a/three.zip", "/a/Two.zip"}) {
        auto file = std::make_unique<TOutFile>();
        file->Name = name;
        files.Add(std::move(file));
    }
    // The first spelling stays and order is kept: One, two, three.
    RemoveDuplicateFiles(files);
    ASSERT_EQ(files.Count(), 3);
    EXPECT_EQ(files.File(0)->Name, "/a/One.zip");
    EXPECT_EQ(files.File(2)->Name, "/a/three.zip");
    EXPECT_EQ(files.IndexOfName("/A/THREE.zip"), 2);
}

} // namespace
