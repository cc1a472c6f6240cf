#include "lines/DescriptorBudget.h"

#include <gtest/gtest.h>

namespace {

constexpr int PerSession = 128;

// A budget over a counter that tells how often it was asked, a limit and a clock the test sets.
struct TBudgetRig {
    int Free = 0;
    int Counts = 0;
    long Limit = 20000;
    TDescriptorBudget::Clock::time_point Now{};
    TDescriptorBudget Budget{{.CountFree =
                                  [this] {
                                      ++Counts;
                                      return Free;
                                  },
                              .Limit = [this] { return Limit; },
                              .Now = [this] { return Now; }}};
};

} // namespace

TEST(DescriptorBudget, OneCountServesTheSessionsItHasRoomForThenTheyAreCountedAgain) {
    TBudgetRig rig;
    rig.Free = 10 * PerSession;
    // The count covers ten sessions started on it: the tenth still finds one session's need.
    for (int i = 0; i < 10; ++i) {
        EXPECT_GE(rig.Budget.Free(PerSession), PerSession) << i;
        rig.Budget.Started(PerSession);
    }
    EXPECT_EQ(rig.Counts, 1);
    // What the sessions really took is counted once the estimate runs short.
    rig.Free = 3 * PerSession;
    EXPECT_EQ(rig.Budget.Free(PerSession), 3 * PerSession);
    EXPECT_EQ(rig.Counts, 2);
    // A smaller need is served by what is left of that count.
    rig.Budget.Started(2 * PerSession + 10);
    EXPECT_EQ(rig.Budget.Free(PerSession - 10), PerSession - 10);
    EXPECT_EQ(rig.Counts, 2);
}

TEST(DescriptorBudget, AShortOldOrOtherLimitsCountIsNeverTrusted) {
    struct Case {
        const char* Name;
        int FirstCount;
        std::chrono::milliseconds Later;
        long LimitAfter;
    };
    const Case cases[] = {
        // Descriptors freed since a count that was short must be seen at the next call.
        {"short", PerSession - 1, std::chrono::milliseconds(0), 20000},
        // A count older than a second misses what the rest of the program opened meanwhile.
        {"old", 100 * PerSession, std::chrono::milliseconds(1000), 20000},
        // A lowered limit makes fewer free at once.
        {"limit", 100 * PerSession, std::chrono::milliseconds(0), 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TBudgetRig rig;
        rig.Free = c.FirstCount;
        EXPECT_EQ(rig.Budget.Free(PerSession), c.FirstCount);
        rig.Now += c.Later;
        rig.Limit = c.LimitAfter;
        rig.Free = 2 * PerSession;
        EXPECT_EQ(rig.Budget.Free(PerSession), 2 * PerSession);
        EXPECT_EQ(rig.Counts, 2);
    }
}

TEST(DescriptorBudget, AFreshCountWithRoomIsKeptWithinTheSecond) {
    TBudgetRig rig;
    rig.Free = 5 * PerSession;
    (void)rig.Budget.Free(PerSession);
    rig.Now += std::chrono::milliseconds(999);
    rig.Free = 0;
    EXPECT_EQ(rig.Budget.Free(PerSession), 5 * PerSession);
    EXPECT_EQ(rig.Counts, 1);
}
