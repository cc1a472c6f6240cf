/*
 * Checks how one item of a node override is sorted into address, phone, host, IP address or flag,
 * and how that kind, together with the IP flags, tells a dial-up line from an IP line. The
 * classification table passes the item with two switches, the line tests add a flag list, and the
 * last test pins which names count as IP flags and where in a list they are looked for.
 */
#include <gtest/gtest.h>

#include "core/ftn/IpFlags.h"
#include "core/ftn/NodeItems.h"

TEST(NodeItems, ClassifyTable) {
    using K = TNodeItemKind;
    struct Case {
        const char* item;
        bool masks;
        bool flags;
        K kind;
    };
    const Case cases[] = {
        {"2:5020/1", false, true, K::Address},
        {"2:5020/1", true, true, K::Address},
        {"2:5020/*", true, true, K::AddressMask},
        {"2:5020/*", false, true, K::Invalid},
        {"2:5020/~/1[0-9]/", true, true, K::AddressMask},
        {"7-095-123-4567", false, false, K::Phone},
        {"+7-095", false, false, K::Phone},
        {"7--095", false, true, K::Invalid},
        {"1+2-3", false, true, K::Invalid},
        {"-", false, true, K::Invalid},
        {"BINKP", false, true, K::Flag},
        {"binkp", false, true, K::Flag},
        {"V34", false, true, K::Flag},
        {"BINKP", false, false, K::Invalid},
        {"!CM", false, true, K::NegatedFlag},
        {"!!CM", false, true, K::Invalid},
        {"!", false, true, K::Invalid},
        {"!123", false, true, K::Invalid},
        {"1234567", false, true, K::IpAddress},
        {"192.168.1.2:24554", false, false, K::IpAddress},
        {"\"bbs.example.org\":24554", false, false, K::HostName},
        {"*", true, true, K::Invalid},
        {"3COM", false, true, K::Invalid},
        {"", true, true, K::Invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(ClassifyNodeItem(c.item, c.masks, c.flags), c.kind);
    }
}

TEST(NodeItems, LineKindFollowsTheIpFlags) {
    // The result is 2 for a phone without IP flags, 3 for a host with one, and 1 when item and
    // flags disagree. An IP flag after U does not count, so "U,IBN" leaves the host at 1.
    EXPECT_EQ(NodeItemLineKind("7-095-123-4567", "CM,XA"), 2);
    EXPECT_EQ(NodeItemLineKind("7-095-123-4567", "CM,IBN"), 1);
    EXPECT_EQ(NodeItemLineKind("\"bbs.example.org\"", "ibn"), 3);
    EXPECT_EQ(NodeItemLineKind("\"bbs.example.org\"", "U,IBN"), 1);
    EXPECT_EQ(NodeItemLineKind("192.168.1.2", "CM"), 1);
    EXPECT_TRUE(IsItemForLineKind("7-095", true));
    EXPECT_FALSE(IsItemForLineKind("7-095", false));
    EXPECT_TRUE(IsItemForLineKind("192.168.1.2", false));
    EXPECT_TRUE(IsItemConsistentWithFlags("192.168.1.2", "BINKD", false));
    EXPECT_FALSE(IsItemConsistentWithFlags("192.168.1.2", "XA", false));
    EXPECT_EQ(StripPhoneSigns("+7-095-123"), "7095123");
}

TEST(IpFlags, NamesAndPlacement) {
    for (const char* flag : {"BINKD", "BINKP", "BND", "BNP", "IBN", "IFC", "IP", "ITN", "IVM", "TCP", "TEL",
                             "TELNET", "VMP", "telnet", "Ibn"})
        EXPECT_TRUE(IsIpFlag(flag)) << flag;
    for (const char* flag : {"CM", "XA", "BINK", "IBNX", "", "U"}) EXPECT_FALSE(IsIpFlag(flag)) << flag;
    EXPECT_TRUE(HasIpFlag("CM,XA,IBN"));
    EXPECT_FALSE(HasIpFlag("CM,U,IBN"));
    EXPECT_FALSE(HasIpFlag(""));

    TStringColl flags;
    flags.SetFromArray({"CM", "IBN", "XA", "itn", "U", "IBN"});
    // Removal ends at U: the IBN and itn before it go, the IBN after it stays.
    RemoveIpFlags(flags);
    EXPECT_EQ(flags.JoinChar(','), "CM,XA,U,IBN");
}
