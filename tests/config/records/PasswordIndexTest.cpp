#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/records/NodeRecs.h"
#include "config/store/CfgFiles.h"

namespace {

std::unique_ptr<TPasswordRec> Pwd(const std::string& password, std::initializer_list<TFidoAddress> addrs) {
    auto rec = std::make_unique<TPasswordRec>();
    for (const TFidoAddress& a : addrs) rec->List->AddAddr(a);
    rec->Password = password;
    return rec;
}

} // namespace

TEST(PasswordIndex, FollowsEveryChangeOfTheCollection) {
    const TFidoAddress a{2, 5020, 1, 0}, b{2, 5020, 2, 0}, c{2, 5020, 3, 0};
    TPasswordColl coll;
    coll.Add(Pwd("first", {a, b}));
    coll.Add(Pwd("second", {b, c}));
    EXPECT_EQ(coll.GetPassword(b), "first");
    EXPECT_EQ(coll.GetPassword(c), "second");

    coll.FreeAt(0);
    EXPECT_EQ(coll.GetPassword(a), "");
    EXPECT_EQ(coll.GetPassword(b), "second");
    coll.InsertAt(0, Pwd("front", {c}));
    EXPECT_EQ(coll.GetPassword(c), "front");
    coll.SetItemAt(0, Pwd("replaced", {a})).reset();
    EXPECT_EQ(coll.GetPassword(a), "replaced");
    EXPECT_EQ(coll.GetPassword(c), "second");
    coll.MoveItem(1, 0);
    coll.Rec(0)->Password = "edited";
    EXPECT_EQ(coll.GetPassword(b), "edited");
    coll.FreeAll();
    EXPECT_EQ(coll.GetPassword(b), "");
}

TEST(WipedMemoryStream, KeepsItsTextAcrossGrowthAndShrinking) {
    TWipedMemoryStream stream;
    std::string text;
    for (int i = 0; text.size() < 200000; ++i) text += "line " + std::to_string(i) + "\r\n";
    stream.WriteExact(text.data(), text.size(), "test");
    EXPECT_EQ(stream.Capacity() % TxMemoryStream::BlockStep, 0);
    EXPECT_GE(stream.Capacity(), stream.Size());
    EXPECT_LT(stream.Capacity(), stream.Size() + TxMemoryStream::BlockStep);
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(stream.Data()), text.size()) == text);
    stream.SetCapacity(100);
    EXPECT_EQ(stream.Capacity(), TxMemoryStream::BlockStep);
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(stream.Data()), 100) == text.substr(0, 100));
    stream.SetPos(100);
    stream.WriteExact(text.data(), text.size(), "test");
    EXPECT_EQ(stream.Size(), static_cast<int64_t>(100 + text.size()));
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(stream.Data()) + 100, text.size()) == text);
    stream.Clear();
    EXPECT_EQ(stream.Capacity(), 0);
    EXPECT_EQ(stream.Size(), 0);
}
