/*
 * Slashes, backslashes and each double dot in a line name become one underscore; the prefix stays.
 */
#include <gtest/gtest.h>

#include "config/flags/LineFlags.h"

TEST(LineFlags, LineNamesCannotLeaveTheFlagsDirectory) {
    EXPECT_EQ(LineFlagName("active.", "COM1"), "active.COM1");
    EXPECT_EQ(LineFlagName("close.", "../../etc/x"), "close.____etc_x");
    EXPECT_EQ(LineFlagName("open.", "a..b/c\\d"), "open.a_b_c_d");
}
