/*
 * Compares TPasswordColl::GetPassword with a plain scan while records and their address lists are
 * added, moved, edited and removed. The rule under test is that the first record in collection
 * order that holds an address supplies the password, and that an address without a holder gives an
 * empty string. Edits made directly on a record or its list have to show in the next lookup too.
 * The last test stands apart and checks the capacity and contents of TWipedMemoryStream.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "config/records/NodeRecs.h"
#include "config/store/CfgFiles.h"

namespace {

std::unique_ptr<TPasswordRec> Pwd(const std::string& password, std::initializer_list<TFidoAddress> addrs) {
    auto rec = std::make_unique<TPasswordRec>();
    for (const TFidoAddress& a : addrs) rec->List->AddAddr(a);
    rec->Password = password;
    return rec;
}

// What a session gets: the first record, in collection order, whose list holds the address.
std::string FirstHolder(const TPasswordColl& coll, const TFidoAddress& addr) {
    for (int64_t i = 0; i < coll.Count(); ++i)
        if (coll.Rec(i)->List->HasAddr(addr)) return coll.Rec(i)->Password;
    return {};
}

TFidoAddress NodeAddr(uint32_t n) {
    return {2, 5020, static_cast<int32_t>(n), 0};
}

} // namespace

TEST(PasswordIndex, FollowsEveryChangeOfTheCollection) {
    const TFidoAddress a{2, 5020, 1, 0}, b{2, 5020, 2, 0}, c{2, 5020, 3, 0};
    TPasswordColl coll;
    coll.Add(Pwd("first", {a, b}));
    coll.Add(Pwd("second", {b, c}));
    EXPECT_EQ(coll.GetPassword(b), "first");
    EXPECT_EQ(coll.GetPassword(c), "second");

    // Removing the first holder of an address must uncover the next one: b passes to "second",
    // while a has no holder left.
    coll.FreeAt(0);
    EXPECT_EQ(coll.GetPassword(a), "");
    EXPECT_EQ(coll.GetPassword(b), "second");
    coll.InsertAt(0, Pwd("front", {c}));
    EXPECT_EQ(coll.GetPassword(c), "front");
    // SetItemAt hands back the record it replaced, and reset() destroys it. With "front" gone, c
    // has to fall back to "second".
    coll.SetItemAt(0, Pwd("replaced", {a})).reset();
    EXPECT_EQ(coll.GetPassword(a), "replaced");
    EXPECT_EQ(coll.GetPassword(c), "second");
    coll.MoveItem(1, 0);
    // The password is changed in the record without a call on the collection, so the lookup must
    // give the record's present text.
    coll.Rec(0)->Password = "edited";
    EXPECT_EQ(coll.GetPassword(b), "edited");
    coll.FreeAll();
    EXPECT_EQ(coll.GetPassword(b), "");
}

TEST(PasswordIndex, StaysRightThroughSingleRecordChangesAndAddressListEdits) {
    // Few addresses, so that records share them and the first holder keeps changing.
    constexpr uint32_t Nodes = 12;
    TPasswordColl coll;
    // The fixed seed gives a failing run the same random numbers when it is repeated.
    std::mt19937 rng(4711);
    const auto pick = [&](uint64_t n) { return static_cast<uint32_t>(rng() % n); };
    int made = 0;
    const auto newRec = [&] {
        std::vector<TFidoAddress> addrs;
        // One to three addresses are drawn, and the same one may come up twice within a record.
        for (uint32_t n = pick(3) + 1; n > 0; --n) addrs.push_back(NodeAddr(pick(Nodes)));
        auto rec = std::make_unique<TPasswordRec>();
        for (const TFidoAddress& a : addrs) rec->List->AddAddr(a);
        rec->Password = "p" + std::to_string(++made);
        return rec;
    };
    // With extra set to 1 the result can equal Count(), which is the position for inserting at the
    // end; with 0 it names an existing record.
    const auto somewhere = [&](int64_t extra) {
        return static_cast<int64_t>(rng() % uint64_t(coll.Count() + extra));
    };
    for (int step = 0; step < 1500; ++step) {
        // An empty collection can only be added to. The other cases would take a remainder by zero
        // or address a record that is not there.
        const uint32_t op = coll.Count() == 0 ? 0 : pick(9);
        switch (op) {
        case 0:
            coll.Add(newRec());
            break;
        case 1:
            coll.InsertAt(somewhere(1), newRec());
            break;
        case 2:
            coll.FreeAt(somewhere(0));
            break;
        case 3:
            coll.SetItemAt(somewhere(0), newRec()).reset();
            break;
        case 4:
            coll.MoveItem(somewhere(0), somewhere(0));
            break;
        case 5: {
            TFidoAddrColl& list = *coll.Rec(somewhere(0))->List;
            // Repeated removals can leave a record without addresses. The record stays, but it may
            // no longer be found.
            if (list.Count() > 0) list.FreeAt(static_cast<int64_t>(rng() % uint64_t(list.Count())));
            break;
        }
        case 6:
            coll.Rec(somewhere(0))->List->AddAddr(NodeAddr(pick(Nodes)));
            break;
        case 7:
            coll.Rec(somewhere(0))->List->InsertAddr(NodeAddr(pick(Nodes)));
            break;
        default:
            coll.Rec(somewhere(0))->Password = "edited" + std::to_string(step);
            break;
        }
        // Checking all twelve addresses after each step ties a mismatch to the operation that
        // caused it.
        for (uint32_t n = 0; n < Nodes; ++n)
            ASSERT_EQ(coll.GetPassword(NodeAddr(n)), FirstHolder(coll, NodeAddr(n)))
                << "step " << step << " op " << op;
    }

    // Records taken out are let go: editing them no longer touches the index.
    std::vector<TItemPtr> taken = coll.DeleteAll();
    for (TItemPtr& item : taken) static_cast<TPasswordRec&>(*item).List->AddAddr(NodeAddr(1));
    EXPECT_EQ(coll.GetPassword(NodeAddr(1)), "");
    for (TItemPtr& item : taken) coll.Add(std::move(item));
    EXPECT_EQ(coll.GetPassword(NodeAddr(1)), FirstHolder(coll, NodeAddr(1)));
    // Sorting by password changes which holder comes first, so the index must follow the new
    // order. The comparison is textual and puts "p10" before "p2".
    coll.Sort([](const TObject* a, const TObject* b) {
        return static_cast<const TPasswordRec*>(a)->Password.compare(
            static_cast<const TPasswordRec*>(b)->Password);
    });
    for (uint32_t n = 0; n < Nodes; ++n)
        EXPECT_EQ(coll.GetPassword(NodeAddr(n)), FirstHolder(coll, NodeAddr(n)));
}

TEST(PasswordIndex, ALongAddressListEditedInPlaceStaysFound) {
    // A list this long takes inserts out of order into its waiting part.
    TPasswordColl coll;
    coll.Add(Pwd("early", {NodeAddr(500)}));
    auto shared = std::make_unique<TPasswordRec>();
    // This inserts 300 addresses in falling order, from 1000 down to 103 in steps of 3. Neither
    // 500 nor 999 is among them, which the checks below rely on.
    for (uint32_t n = 1000; n > 100; n -= 3) shared->List->InsertAddr(NodeAddr(n));
    shared->Password = "shared";
    coll.Add(std::move(shared));
    TFidoAddrColl& list = *coll.Rec(1)->List;
    for (uint32_t n = 2; n < 100; n += 7) {
        list.InsertAddr(NodeAddr(n));
        EXPECT_EQ(coll.GetPassword(NodeAddr(n)), "shared") << n;
    }
    // Node 500 now has two holders, and "early" wins by its position until it is removed.
    list.InsertAddr(NodeAddr(500));
    EXPECT_EQ(coll.GetPassword(NodeAddr(500)), "early");
    coll.FreeAt(0);
    EXPECT_EQ(coll.GetPassword(NodeAddr(500)), "shared");
    EXPECT_EQ(coll.GetPassword(NodeAddr(1000)), "shared");
    EXPECT_EQ(coll.GetPassword(NodeAddr(999)), "");
}

TEST(WipedMemoryStream, KeepsItsTextAcrossGrowthAndShrinking) {
    TWipedMemoryStream stream;
    std::string text;
    for (int i = 0; text.size() < 200000; ++i) text += "line " + std::to_string(i) + "\r\n";
    stream.WriteExact(text.data(), text.size(), "test");
    // Capacity grows in whole blocks and stays less than one block above the size.
    EXPECT_EQ(stream.Capacity() % TxMemoryStream::BlockStep, 0);
    EXPECT_GE(stream.Capacity(), stream.Size());
    EXPECT_LT(stream.Capacity(), stream.Size() + TxMemoryStream::BlockStep);
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(stream.Data()), text.size()) == text);
    // A request for 100 bytes is rounded up to one block. The text beyond it is cut off, but the
    // start has to survive.
    stream.SetCapacity(100);
    EXPECT_EQ(stream.Capacity(), TxMemoryStream::BlockStep);
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(stream.Data()), 100) == text.substr(0, 100));
    // Writing the text again from position 100 makes the stream grow once more, and its end
    // becomes 100 plus the text length.
    stream.SetPos(100);
    stream.WriteExact(text.data(), text.size(), "test");
    EXPECT_EQ(stream.Size(), static_cast<int64_t>(100 + text.size()));
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(stream.Data()) + 100, text.size()) == text);
    stream.Clear();
    EXPECT_EQ(stream.Capacity(), 0);
    EXPECT_EQ(stream.Size(), 0);
}
