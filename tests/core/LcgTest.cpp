/*
 * Checks the generator's recurrence, where uint32_t arithmetic wraps modulo 2^32, and that bounded
 * draws stay below n.
 */
#include <gtest/gtest.h>

#include "core/base/Lcg.h"

TEST(Lcg, StepsByTheFixedRecurrenceAndStaysInRange) {
    uint32_t prev = LcgNext();
    for (int i = 0; i < 100; ++i) {
        uint32_t next = LcgNext();
        EXPECT_EQ(next, prev * 134775813u + 1u);
        prev = next;
    }
    for (uint32_t n : {1u, 2u, 7u, 1000u, 0xFFFFFFFFu})
        for (int i = 0; i < 50; ++i) EXPECT_LT(LcgRandom(n), n);
    EXPECT_EQ(LcgRandom(0), 0u);
}
