/*
 * Checks that items inserted out of order end up where inserting them one by one into a plain
 * sorted vector would put them. The first test runs random keys with and without duplicates and
 * with reads at several intervals, then compares order, addresses and indexes with the model. The
 * second compares ascending with descending inserts, drops a collection nobody has read, and moves
 * a descending list into a sorted collection.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/coll/StringColl.h"

namespace {

// What one Insert after another gives: each item at the lowest place of its key, an item whose
// key is present refused unless duplicates are allowed.
struct TModel {
    bool AllowDuplicates = false;
    std::vector<std::pair<std::string, const TObject*>> Items;

    bool Insert(const std::string& key, const TObject* item) {
        // Finds the first entry not smaller than the key; inserting there puts a new duplicate
        // ahead of the older ones, and an equal entry at that place is the one that causes a
        // refusal.
        auto at = std::lower_bound(Items.begin(), Items.end(), key,
                                   [](const auto& a, const std::string& k) { return a.first < k; });
        if (!AllowDuplicates && at != Items.end() && at->first == key) return false;
        Items.insert(at, {key, item});
        return true;
    }
};

void ExpectSame(const TStringColl& coll, const TModel& model) {
    ASSERT_EQ(coll.Count(), static_cast<int64_t>(model.Items.size()));
    for (size_t i = 0; i < model.Items.size(); ++i) {
        EXPECT_EQ(coll.ItemAt(static_cast<int64_t>(i)), model.Items[i].second) << "index " << i;
        EXPECT_EQ(coll.StringAt(static_cast<int64_t>(i)), model.Items[i].first);
    }
}

} // namespace

TEST(SortedCollMerge, OutOfOrderInsertsLandWhereOneByOneInsertsWould) {
    for (bool duplicates : {false, true}) {
        // 0 leaves everything unread until the final comparison, 1 reads after each insert, and 7
        // and 500 let groups of different sizes build up in between.
        for (int readEvery : {0, 1, 7, 500}) {
            TStringColl coll;
            coll.AllowDuplicates = duplicates;
            TModel model{duplicates, {}};
            // The seed ignores the duplicates setting, so both settings get the same keys.
            std::mt19937 rng(static_cast<uint32_t>(readEvery + 1));
            for (int i = 0; i < 3000; ++i) {
                // Few distinct keys, so that equal keys meet in both the placed and the waiting part.
                std::string key = "k" + std::to_string(rng() % 700);
                auto item = std::make_unique<TStringItem>(key);
                const TObject* raw = item.get();
                TItemPtr refused = coll.Insert(std::move(item));
                EXPECT_EQ(refused == nullptr, model.Insert(key, raw)) << key;
                if (refused) {
                    EXPECT_EQ(refused.get(), raw);
                }
                if (readEvery != 0 && i % readEvery == 0) {
                    int64_t index = -1;
                    // Holds for a refused item as well, since an equal key is then present.
                    EXPECT_TRUE(coll.SearchKey(key, index));
                    EXPECT_EQ(coll.StringAt(index), key);
                }
            }
            SCOPED_TRACE(testing::Message() << "duplicates " << duplicates << ", read every " << readEvery);
            ExpectSame(coll, model);
            // With duplicates allowed, an equal key is not enough here: the index must be that of
            // this very item.
            for (size_t i = 0; i < model.Items.size(); i += 97)
                EXPECT_EQ(coll.IndexOf(model.Items[i].second), static_cast<int64_t>(i));
        }
    }
}

TEST(SortedCollMerge, CapacityAndChangesFollowTheInsertsAndWaitingItemsAreFreed) {
    TStringColl inOrder, outOfOrder;
    std::vector<std::string> keys;
    // Starting at 100000 keeps six digits, so text order equals number order.
    for (int i = 0; i < 1000; ++i) keys.push_back("key" + std::to_string(100000 + i));
    for (const std::string& k : keys) inOrder.InsertStr(k);
    const uint64_t before = outOfOrder.Changes();
    for (auto k = keys.rbegin(); k != keys.rend(); ++k) outOfOrder.InsertStr(*k);
    EXPECT_GT(outOfOrder.Changes(), before);
    // Growth has to depend on how many items were inserted, not on the order they came in.
    EXPECT_EQ(outOfOrder.Capacity(), inOrder.Capacity());
    EXPECT_EQ(outOfOrder.JoinChar(' '), inOrder.JoinChar(' '));

    // Dropped before anything looked at them: the sanitizer's leak check holds the collection to
    // freeing them.
    auto waiting = std::make_unique<TStringColl>();
    for (auto k = keys.rbegin(); k != keys.rend(); ++k) waiting->InsertStr(*k);
    waiting.reset();

    TStringColl target;
    target.InsertStr("key100500");
    TStringColl source;
    // Add appends without sorting, so the source really is in descending order. Of its 1000
    // strings, 999 are new to the target and key100500 is refused and stays behind.
    for (auto k = keys.rbegin(); k != keys.rend(); ++k) source.Add(*k);
    target.TakeAll(source);
    EXPECT_EQ(target.Count(), 1000);
    EXPECT_EQ(source.Count(), 1);
    EXPECT_EQ(source.StringAt(0), "key100500");
    EXPECT_EQ(target.JoinChar(' '), inOrder.JoinChar(' '));
}
