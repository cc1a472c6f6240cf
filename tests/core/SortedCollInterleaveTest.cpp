/*
 * Feeds the same items to a sorted collection and to a std::multimap and compares the two while
 * look-ups, searches by index and full walks fall between the inserts. Each case sets how the keys
 * arrive and how often each kind of read happens, because a read must see items that were inserted
 * but not yet put in their place. Items are compared by address, so the right one among equal keys
 * has to come back. A shorter test does the same for strings that arrive in descending order.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <random>
#include <string>

#include "core/coll/StringColl.h"
#include "tests/core/TestRecords.h"

namespace {

// What inserting one item after another gives, kept by the standard library: equal keys stand
// newest first, as each goes to the lowest place of its key.
class TOracle {
public:
    explicit TOracle(bool duplicates) : duplicates_(duplicates) {}

    bool Insert(int32_t key, const TObject* item) {
        const auto at = items_.lower_bound(key);
        if (!duplicates_ && at != items_.end() && at->first == key) return false;
        // The hint asks for the place just before the first equal key, so a new 7 stands ahead of
        // the older ones. A plain emplace would put it after them and turn the expected order
        // round.
        items_.emplace_hint(at, key, item);
        return true;
    }
    const TObject* Find(int32_t key) const {
        const auto at = items_.lower_bound(key);
        return at != items_.end() && at->first == key ? at->second : nullptr;
    }
    // Counts the smaller keys, which is also the place where an absent key would be inserted.
    int64_t LowerIndex(int32_t key) const { return std::distance(items_.begin(), items_.lower_bound(key)); }
    const std::multimap<int32_t, const TObject*>& Items() const { return items_; }

private:
    bool duplicates_;
    std::multimap<int32_t, const TObject*> items_;
};

struct TInterleaving {
    const char* Name;
    bool Duplicates;
    int Inserts;
    int KeyRange;
    // Keys counting down put nearly every insert out of place.
    bool Descending;
    // After every Nth insert: look up (Find), look up by index (Search, At), walk the whole.
    int FindEvery;
    // Zero turns off the kind of read it belongs to; the loop tests each of the three for zero
    // before it divides by it.
    int SearchEvery;
    int WalkEvery;
};

void ExpectSameWalk(const TTestRecColl& coll, const TOracle& oracle) {
    // A mismatch returns from here at once, so the loop doesn't index past the end of a shorter
    // collection.
    ASSERT_EQ(coll.Count(), static_cast<int64_t>(oracle.Items().size()));
    int64_t i = 0;
    for (const auto& [key, item] : oracle.Items()) {
        EXPECT_EQ(coll.ItemAt(i), item) << "index " << i;
        EXPECT_EQ(coll.At(i)->Value, key) << "index " << i;
        ++i;
    }
}

} // namespace

TEST(SortedCollInterleave, LookUpsBetweenInsertsSeeWhatOneByOneInsertsGive) {
    const TInterleaving cases[] = {
        {"cache: a look-up before each insert", false, 3000, 5000, false, 1, 0, 0},
        {"cache with duplicates allowed", true, 3000, 700, false, 1, 0, 0},
        {"out of order, looked up now and then", false, 2000, 100000, true, 7, 0, 0},
        {"duplicates out of order", true, 2000, 300, true, 3, 0, 0},
        {"look-ups by index between inserts", false, 1500, 4000, false, 1, 5, 0},
        {"duplicates, by index and walked", true, 1500, 200, false, 2, 3, 250},
        {"walked while out of order", false, 1000, 100000, true, 0, 0, 100},
    };
    for (const TInterleaving& c : cases) {
        SCOPED_TRACE(c.Name);
        TTestRecColl coll;
        coll.AllowDuplicates = c.Duplicates;
        TOracle oracle(c.Duplicates);
        // Seeding from the case's own numbers repeats the same keys on each run, so a reported
        // insert number can be reproduced.
        std::mt19937 rng(static_cast<uint32_t>(c.Inserts + c.KeyRange));
        for (int i = 1; i <= c.Inserts; ++i) {
            // Descending example: 2000 inserts over 100000 step by 50, so the first key is 99950
            // plus 0 to 2 and the last is 0 to 2.
            const auto key =
                static_cast<int32_t>(c.Descending ? c.KeyRange - i * (c.KeyRange / c.Inserts) + int(rng() % 3)
                                                  : int(rng() % uint32_t(c.KeyRange)));
            auto item = Rec(key, std::to_string(i));
            // Taken before the move empties the pointer. The oracle keeps only this address; the
            // item itself is owned by the collection or, when refused, by the caller.
            const TObject* raw = item.get();
            TItemPtr refused = coll.Insert(std::move(item));
            // The oracle's insert happens inside the check, so dropping the check would leave the
            // oracle empty.
            ASSERT_EQ(refused == nullptr, oracle.Insert(key, raw)) << "insert " << i << " key " << key;
            if (refused) {
                EXPECT_EQ(refused.get(), raw);
            }
            ASSERT_EQ(coll.Count(), static_cast<int64_t>(oracle.Items().size())) << "insert " << i;
            // Drawn on every pass, even when no read is due, so the read intervals don't alter the
            // sequence of keys.
            const auto probe = static_cast<int32_t>(rng() % uint32_t(c.KeyRange + 1));
            if (c.FindEvery && i % c.FindEvery == 0) {
                EXPECT_EQ(coll.Find(key), oracle.Find(key)) << "insert " << i;
                EXPECT_EQ(coll.Find(probe), oracle.Find(probe)) << "probe " << probe;
            }
            if (c.SearchEvery && i % c.SearchEvery == 0) {
                int64_t index = -1;
                EXPECT_EQ(coll.SearchKey(probe, index), oracle.Find(probe) != nullptr) << "probe " << probe;
                // Checked for misses too: the index must then be the place where the key would go.
                EXPECT_EQ(index, oracle.LowerIndex(probe)) << "probe " << probe;
                if (oracle.Find(probe)) {
                    EXPECT_EQ(coll.ItemAt(index), oracle.Find(probe));
                }
            }
            if (c.WalkEvery && i % c.WalkEvery == 0) ExpectSameWalk(coll, oracle);
        }
        ExpectSameWalk(coll, oracle);
        for (const auto& [key, item] : oracle.Items()) EXPECT_EQ(coll.Find(key), oracle.Find(key));
    }
}

TEST(SortedCollInterleave, StringsFoundAndCountedBeforeTheyArePlaced) {
    TStringColl coll;
    // Counting down sends each string to the front. Adding 1000 keeps four digits, so text order
    // equals number order.
    for (int i = 999; i >= 0; --i) {
        const std::string s = "s" + std::to_string(1000 + i);
        EXPECT_FALSE(coll.Contains(s));
        EXPECT_TRUE(coll.InsertStr(s));
        EXPECT_TRUE(coll.Contains(s));
        EXPECT_FALSE(coll.InsertStr(s)) << "a duplicate waiting to be placed is refused";
        EXPECT_EQ(coll.Count(), 1000 - i);
    }
    EXPECT_EQ(coll.StringAt(0), "s1000");
    EXPECT_EQ(coll.StringAt(999), "s1999");
}
