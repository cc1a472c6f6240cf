/*
 * Follows a node from a nodelist line through its stored record and back, then checks its level,
 * its kind name and the copying of an extended node. ParseNdlFields fills the object from text,
 * SaveToStream packs it without zone and net, and LoadFromStream therefore needs those two from
 * its caller.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ftn/AdvNode.h"
#include "core/ftn/FidoNode.h"
#include "core/io/MemStreams.h"
#include "tests/core/FailingStream.h"

TEST(FidoNode, NdlFieldsTable) {
    struct Case {
        const char* rest;
        const char* name;
        const char* location;
        const char* sysop;
        const char* phone;
        int32_t speed;
        const char* flags;
    };
    // A line that ends early gives its last piece to the flags, so A,B,C_D has no sysop but the
    // flags C D. In the full form flags keep their underscores, as X_Y shows. A speed that is no
    // plain number or does not fit 32 bits becomes 0.
    const Case cases[] = {
        {"Test_BBS,Some_Town,Sys_Op,7-095-123-4567,33600,CM,XA,V34", "Test BBS", "Some Town", "Sys Op",
         "7-095-123-4567", 33600, "CM,XA,V34"},
        {"A,B,C,-Unpublished-,9600x,XA", "A", "B", "C", "-Unpublished-", 0, "XA"},
        {"A,B,C,D,,X_Y", "A", "B", "C", "D", 0, "X_Y"},
        {"A,B,C_D", "A", "B", "", "", 0, "C D"},
        {"", "", "", "", "", 0, ""},
        {"A,B,C,D,99999999999,", "A", "B", "C", "D", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rest);
        TFidoNode node;
        // A hub left from earlier use must be cleared by the parse.
        node.Hub = 7;
        node.ParseNdlFields({2, 5020, 1, 0}, TNodeKind::Node, c.rest);
        EXPECT_EQ(node.Name, c.name);
        EXPECT_EQ(node.Location, c.location);
        EXPECT_EQ(node.Sysop, c.sysop);
        EXPECT_EQ(node.Phone, c.phone);
        EXPECT_EQ(node.Speed, c.speed);
        EXPECT_EQ(node.Flags, c.flags);
        EXPECT_EQ(node.Hub, 0);
        EXPECT_EQ(node.Kind, TNodeKind::Node);
    }
    TFidoNode node;
    node.ParseNdlFields({2, 5020, 1, 0}, TNodeKind::Node, std::string(300, 'n') + ",x");
    EXPECT_EQ(node.Name.size(), MaxNdlFieldLength);
}

TEST(FidoNode, StoredRecordGoldenBytes) {
    TFidoNode node;
    node.ParseNdlFields({2, 5020, 200, 0}, TNodeKind::Hub, "Hub_One,Town,Sys_Op,7-095,33600,CM");
    // The parse sets Hub to 0, so it has to be assigned afterwards.
    node.Hub = 200;
    TxMemoryStream s;
    node.SaveToStream(s);
    // The length 6 is given because the string holds a zero byte, at which it would otherwise end.
    // 200 = 1 * 128 + 72 is 81 48, and 33600 = 2 * 16384 + 6 * 128 + 64 is 82 86 40. Texts carry a
    // length byte in front.
    const std::string expected = std::string("\x81\x48\x81\x48\x00\x03", 6) + "\x07Hub One" + "\x06Sys Op" +
                                 "\x82\x86\x40" +
                                 "\x05"
                                 "7-095" +
                                 "\x02"
                                 "CM" +
                                 "\x04Town";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size())),
              expected);

    s.SetPos(0);
    TFidoNode back;
    back.LoadFromStream(2, 5020, s);
    EXPECT_EQ(back.Addr, node.Addr);
    EXPECT_EQ(back.Hub, 200);
    EXPECT_EQ(back.Kind, TNodeKind::Hub);
    EXPECT_EQ(back.Name, "Hub One");
    EXPECT_EQ(back.Sysop, "Sys Op");
    EXPECT_EQ(back.Speed, 33600);
    EXPECT_EQ(back.Phone, "7-095");
    EXPECT_EQ(back.Flags, "CM");
    EXPECT_EQ(back.Location, "Town");

    // Without its last two bytes the location still announces four characters but has only two, so
    // the load has to raise.
    const std::vector<uint8_t> bytes(s.Memory(), s.Memory() + s.Size() - 2);
    TFailingStream cut(bytes, 0);
    EXPECT_THROW(back.LoadFromStream(2, 5020, cut), EGlobalFailure);
}

TEST(FidoNode, LevelsAndKindNames) {
    struct Case {
        TFidoAddress addr;
        int32_t hub;
        int level;
    };
    // Point 3 gives level 6. Node 200 under hub 200 is the hub itself, level 4, and node 1 under
    // it is level 5. With node 0 and no hub the net number separates levels 1, 2 and 3; level 1
    // here has a net equal to its zone.
    const Case cases[] = {
        {{2, 5020, 1, 3}, 0, 6}, {{2, 5020, 200, 0}, 200, 4}, {{2, 5020, 1, 0}, 200, 5},
        {{2, 2, 0, 0}, 0, 1},    {{2, 5020, 0, 0}, 0, 3},     {{2, 50, 0, 0}, 0, 2},
    };
    for (const Case& c : cases) {
        TFidoNode node;
        node.Addr = c.addr;
        node.Hub = c.hub;
        EXPECT_EQ(NodeLevel(node), c.level) << FidoAddrStr(c.addr);
    }
    EXPECT_EQ(NodeKindName(TNodeKind::None), "?");
    EXPECT_EQ(NodeKindName(TNodeKind::Pvt), "Pvt");
    EXPECT_EQ(NodeKindName(TNodeKind::Unknown), "???");
}

TEST(AdvNode, CopyIsDeep) {
    TAdvNode node;
    node.Name = "Test BBS";
    node.Addr = {2, 5020, 1, 0};
    node.DialupWays = std::make_unique<TColl>();
    auto way = std::make_unique<TAdvNodeData>();
    way->Phone = "7-095";
    way->Flags = "CM";
    node.DialupWays->Add(std::move(way));
    node.ExtData = std::make_unique<TAdvNodeExtData>();
    node.ExtData->Options = "0 1 2 3 5 1";

    const std::unique_ptr<TAdvNode> copy = CopyOf(node);
    // Both nested objects are changed after the copy, so a shared one would show the new text. A
    // list that was null stays null.
    node.DialupWays->At<TAdvNodeData>(0)->Phone = "changed";
    node.ExtData->Options = "changed";
    EXPECT_EQ(copy->Name, "Test BBS");
    EXPECT_EQ(copy->Addr, node.Addr);
    ASSERT_TRUE(copy->DialupWays);
    EXPECT_EQ(copy->DialupWays->At<TAdvNodeData>(0)->Phone, "7-095");
    EXPECT_FALSE(copy->IpWays);
    EXPECT_EQ(copy->ExtData->Options, "0 1 2 3 5 1");
}
