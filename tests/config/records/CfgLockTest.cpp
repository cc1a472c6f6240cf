/*
 * Checks the configuration lock across threads: a collection can be swapped while others read it,
 * one thread can enter repeatedly, and a leave without its own enter raises. The lock knows its
 * owner, so a leave from another thread does not release it.
 */
#include <atomic>
#include <thread>
#include <vector>

#include "config/records/CfgContainer.h"
#include "core/text/GlobalFail.h"
#include "tests/config/CfgTestEnv.h"
#include "tests/support/WaitFor.h"

namespace {

using CfgLockTest = CfgTest;

// All lines share one name, so two different names in one collection reveal a mix of generations.
std::unique_ptr<TLineColl> LinesNamed(const std::string& name, int n) {
    auto lines = std::make_unique<TLineColl>();
    for (int i = 0; i < n; ++i) {
        auto line = std::make_unique<TLineRec>();
        line->SetDefault();
        line->FName = name;
        line->Id = i + 1;
        lines->Add(std::move(line));
    }
    return lines;
}

// Readers copy under the lock while a writer swaps the whole collection: every reader sees one
// whole collection, never a mix, and nothing is read after it was freed.
TEST_F(CfgLockTest, ReadersAndAWriterSwappingACollection) {
    Init();
    Cfg().Lines = LinesNamed("gen0", 8);
    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0}, reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
        readers.emplace_back([&] {
            while (!stop) {
                TCfgLock lock;
                // The lock is taken a second time on purpose, to test nesting under contention.
                // CfgLeave undoes this enter, and the guard holds on until the end of the loop
                // body.
                CfgEnter();
                const TLineColl& lines = *Cfg().Lines;
                std::string first = lines.Element(0)->Name();
                for (int64_t i = 1; i < lines.Count(); ++i)
                    if (lines.Element(i)->Name() != first) ++mixed;
                CfgLeave();
                ++reads;
            }
        });
    for (int gen = 1; gen <= 300; ++gen) {
        // Built before the lock is taken, so readers wait only for the swap. The assignment frees
        // the old collection while the lock is still held.
        auto fresh = LinesNamed("gen" + std::to_string(gen), 8);
        TCfgLock lock;
        Cfg().Lines = std::move(fresh);
    }
    // Without enough finished reads, a count of zero mixes would prove nothing.
    ASSERT_TRUE(WaitUntil([&] { return reads.load() > 100; }));
    stop = true;
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(mixed.load(), 0);
}

TEST_F(CfgLockTest, AStrayLeaveRaisesWithoutReleasingAnotherThreadsLock) {
    CfgEnter();
    CfgEnter();
    std::string error;
    std::thread stray([&] {
        try {
            CfgLeave();
        } catch (const EGlobalFailure& e) {
            error = e.what();
        }
    });
    stray.join();
    EXPECT_EQ(error, "GF Unexpected CfgLeave!");
    // Both leaves succeed because the stray one released nothing. The third has no enter left to
    // match.
    CfgLeave();
    CfgLeave();
    EXPECT_THROW(CfgLeave(), EGlobalFailure);
}

} // namespace
