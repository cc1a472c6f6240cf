/*
 * Checks that plat::MovablePages keeps its contents when resized and shows zeros wherever bytes
 * are new, whether they come from growth, from an earlier shrink or from a block freed before. The
 * tests fill the pages with a nonzero pattern so that a leftover byte stands out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "platform/MovablePages.h"

namespace {

bool AllZero(const uint8_t* p, size_t n) {
    return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

void Fill(plat::MovablePages& pages, uint8_t value) {
    std::fill(pages.data(), pages.data() + pages.size(), value);
}

} // namespace

TEST(MovablePages, GrowingKeepsTheContentsAndShrinkingWipesWhatGoes) {
    plat::MovablePages pages;
    pages.Resize(100);
    Fill(pages, 0xA5);
    // Far past the first mapping, so that the pages move.
    pages.Resize(8 << 20);
    ASSERT_EQ(pages.size(), size_t(8) << 20);
    EXPECT_TRUE(std::all_of(pages.data(), pages.data() + 100, [](uint8_t b) { return b == 0xA5; }));
    EXPECT_TRUE(AllZero(pages.data() + 100, pages.size() - 100));
    Fill(pages, 0x5A);
    pages.Resize(10);
    // Shrinking to 10 and growing again brings bytes 10 to 4095 back into view. They held 0x5A and
    // must now be zero.
    pages.Resize(4096);
    EXPECT_TRUE(std::all_of(pages.data(), pages.data() + 10, [](uint8_t b) { return b == 0x5A; }));
    EXPECT_TRUE(AllZero(pages.data() + 10, pages.size() - 10));
}

TEST(MovablePages, AFreedBlockHandsNoneOfItsBytesToTheNext) {
    // One small block and one of 3 MiB, in case the two sizes are served differently.
    for (size_t size : {size_t(4096), size_t(3) << 20}) {
        SCOPED_TRACE(size);
        {
            plat::MovablePages secret;
            secret.Resize(size);
            Fill(secret, 0xC3);
        }
        // Made right after a block of the same size was freed, when reuse of its memory is most
        // likely.
        plat::MovablePages next;
        next.Resize(size);
        EXPECT_TRUE(AllZero(next.data(), next.size()));
        plat::MovablePages moved(std::move(next));
        EXPECT_EQ(next.data(), nullptr);
        EXPECT_EQ(moved.size(), size);
        moved.Resize(0);
        EXPECT_EQ(moved.data(), nullptr);
    }
}
