/*
 * Checks how a node's ways of being reached are put together from its nodelist line, the
 * overrides, the DNS rule and the external polls. The fixture builds a fresh configuration and
 * compiles a small nodelist; tests then add rows to the configuration and ask GetAdvNode. Found
 * and not-found answers are both cached, so a test that changes the configuration after a look-up
 * must clear the cache before asking for the same address again.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/nodelist/AdvNodeLookup.h"
#include "config/store/CfgStore.h"
#include "config/store/CfgUi.h"
#include "tests/config/NodelistFixture.h"

namespace {

// Node 3 has neither a phone nor a host, and node 4 has a quoted host in its phone field. They
// give the tests a node that is listed but unreachable and one reachable by IP alone.
const std::string Net5020 = "Zone,2,Europe,Somewhere,ZC,7-000-000-0000,9600,CM\r\n"
                            "Host,5020,Moscow_Net,Moscow,Op,7-095-111-0000,9600,CM\r\n"
                            ",1,Node_One,Town_One,Op_One,7-095-111-0001,33600,XA,U,TAX\r\n"
                            ",2,Node_Two,Town,Op,7-095-111-0002,9600,V34\r\n"
                            ",3,Unlisted_Phone,Town,Op,-Unpublished-,9600,IBN\r\n"
                            "Pvt,4,By_Host,Town,Op,\"node4.example\",9600,IBN\r\n";

class AdvNodeTest : public NodelistTest {
protected:
    // DoneConfig comes first because the override test calls SetUp again while a configuration is
    // loaded. The two domain lists are emptied so that the DNS rule sees only the rows a test
    // adds.
    void SetUp() override {
        DoneConfig();
        TCfgDirs dirs;
        dirs.Home = Temp.Path().string();
        dirs.Config = Temp / "cfg";
        ASSERT_TRUE(InitConfigDirs(dirs));
        AfterLoad(Cfg());
        Cfg().IpDomA->FreeAll();
        Cfg().IpDomB->FreeAll();
        ASSERT_TRUE(Compile({WriteFile("nodelist.001", Net5020)}));
    }
    void TearDown() override {
        // Cached answers were built from this configuration and must not be served to the next
        // test.
        ClearNodeCache();
        DoneConfig();
    }

    static void AddOverride(bool dialup, const char* addr, const char* text) {
        auto ovr = std::make_unique<TNodeOvr>();
        ovr->Addr = Addr(addr);
        ovr->Ovr = text;
        // The lock covers only the change to the shared list; the override is built before it is
        // taken.
        TCfgLock lock;
        if (dialup)
            Cfg().DialupNodeOvrs->Add(std::move(ovr));
        else
            Cfg().IPNodeOvrs->Add(std::move(ovr));
    }

    // Writes the ways as text for comparing, joined by " | ". The phone is shown if there is one,
    // otherwise the host. The space before the flags stays even when there are none, hence the
    // expected "7-095-555-0050 " in the cache test.
    static std::string Ways(const TColl* ways) {
        std::string text;
        for (int64_t i = 0; i < CollCount(ways); ++i) {
            const auto* way = ways->At<TAdvNodeData>(i);
            if (!text.empty()) text += " | ";
            text += (way->Phone.empty() ? way->IpHost : way->Phone) + " " + way->Flags;
        }
        return text;
    }
};

} // namespace

TEST_F(AdvNodeTest, ANodelistNodeGetsOneWayFromItsLine) {
    const auto node = GetAdvNode(Addr("2:5020/1"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Kind, TNodeKind::Node);
    EXPECT_EQ(node->Name, "Node One");
    EXPECT_EQ(node->Location, "Town One");
    EXPECT_EQ(node->Sysop, "Op One");
    EXPECT_EQ(node->Speed, 33600);
    EXPECT_EQ(Ways(node->DialupWays.get()), "7-095-111-0001 XA,U,TAX");
    EXPECT_EQ(node->IpWays, nullptr);

    const auto byHost = GetAdvNode(Addr("2:5020/4"));
    ASSERT_NE(byHost, nullptr);
    EXPECT_EQ(byHost->Kind, TNodeKind::Pvt);
    EXPECT_EQ(byHost->DialupWays, nullptr);
    // The host goes to the IP side with its quotes kept.
    EXPECT_EQ(Ways(byHost->IpWays.get()), "\"node4.example\" IBN");

    EXPECT_EQ(GetAdvNode(Addr("2:5020/3")), nullptr) << "an unpublished phone is no way";
    EXPECT_EQ(GetAdvNode(Addr("2:5020/99")), nullptr);
}

TEST_F(AdvNodeTest, OverridesReplaceTheirSideAndMarkTheNode) {
    struct Case {
        bool dialup;
        const char* addr;
        const char* text;
        const char* dialupWays;
        const char* ipWays;
    };
    // Override flags are merged with those of the line: V32 is added to XA,U,TAX, CM takes the
    // place of U,TAX, and !ALL drops the line's flags first. A space separates two ways. An
    // address instead of a phone borrows that node's way, so 2:5020/2,XX gives 7-095-111-0002 with
    // V34,XX. The side without an override keeps what the nodelist gave it, and 2:5020/50 exists
    // through its override alone.
    const Case cases[] = {
        {true, "2:5020/1", "7-095-111-2222,CM", "7-095-111-2222 XA,CM", ""},
        {true, "2:5020/1", "7-095-111-2222,!ALL,XX", "7-095-111-2222 XX", ""},
        {true, "2:5020/1", "2:5020/2,XX", "7-095-111-0002 V34,XX", ""},
        {true, "2:5020/1", "7-095-111-2222 7-095-111-3333,V32",
         "7-095-111-2222 XA,U,TAX | 7-095-111-3333 XA,U,TAX,V32", ""},
        {false, "2:5020/1", "\"node1.example\",IBN", "7-095-111-0001 XA,U,TAX", "\"node1.example\" IBN"},
        {false, "2:5020/3", "10.0.0.3,IBN", "", "10.0.0.3 IBN"},
        {true, "2:5020/50", "7-095-555-0050,CM", "7-095-555-0050 CM", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DoneConfig();
        // A new configuration keeps an earlier row's override from piling up on the same address.
        // The cache is cleared at the end of the round for the same reason.
        SetUp();
        AddOverride(c.dialup, c.addr, c.text);
        const auto node = GetAdvNode(Addr(c.addr));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->Kind, TNodeKind::Virtual);
        EXPECT_EQ(Ways(node->DialupWays.get()), c.dialupWays);
        EXPECT_EQ(Ways(node->IpWays.get()), c.ipWays);
        ClearNodeCache();
    }
}

TEST_F(AdvNodeTest, TheCachesHoldAnswersUntilCleared) {
    // This look-up puts the not-found answer into the cache, which then hides the override added
    // next.
    EXPECT_EQ(GetAdvNode(Addr("2:5020/50")), nullptr);
    AddOverride(true, "2:5020/50", "7-095-555-0050");
    EXPECT_EQ(GetAdvNode(Addr("2:5020/50")), nullptr) << "the not-found cache answers";
    ClearNodeCache();
    auto first = GetAdvNode(Addr("2:5020/50"));
    ASSERT_NE(first, nullptr);
    first->Name = "changed by its owner";
    const auto second = GetAdvNode(Addr("2:5020/50"));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second.get(), first.get());
    EXPECT_EQ(second->Name, "") << "callers get copies of the cached node";
    EXPECT_EQ(Ways(second->DialupWays.get()), "7-095-555-0050 ");
}

TEST_F(AdvNodeTest, TheDnsRuleGivesAnIpWayOnlyWhileTheDaemonRuns) {
    Cfg().IpDomA->Add("2:5030/* 2:5020/*");
    Cfg().IpDomB->Add("fidonet.example");
    Cfg().IpDomA->Add("2:*/*");
    const std::pair<const char*, const char*> hosts[] = {
        {"2:5020/3", "\"f3.n5020.z2.fidonet.example\""},
        {"2:5020/3.7", "\"p7.f3.n5020.z2.fidonet.example\""},
    };
    for (const auto& [addr, host] : hosts) {
        const auto way = IpDomainNode(Addr(addr));
        ASSERT_NE(way, nullptr) << addr;
        EXPECT_EQ(way->IpHost, host);
        EXPECT_EQ(way->Flags, "CM,BNP");
    }
    EXPECT_EQ(IpDomainNode(Addr("2:5040/1")), nullptr) << "rows reach only as far as the shorter list";

    EXPECT_EQ(GetAdvNode(Addr("2:5020/3")), nullptr);
    // The look-up made while the daemon was off has cached a not-found answer, which would outlast
    // the change of the flag.
    ClearNodeCache();
    IpDaemonActive = true;
    const auto node = GetAdvNode(Addr("2:5020/3"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Ways(node->IpWays.get()), "\"f3.n5020.z2.fidonet.example\" CM,BNP");
    const auto listed = GetAdvNode(Addr("2:5020/4"));
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(Ways(listed->IpWays.get()), "\"node4.example\" IBN") << "the nodelist's way comes first";
}

TEST_F(AdvNodeTest, AnExternalPollGivesItsDataEvenWithoutAWay) {
    auto poll = std::make_unique<TExtPoll>();
    // One poll serves several addresses. 2:5020/77 is not in the nodelist, so its answer carries
    // the poll data with Kind None and no ways.
    poll->Addrs = "2:5020/77 2:5020/1";
    poll->Options = "-q";
    poll->App = "poller %a";
    Cfg().ExtPolls->Add(std::move(poll));
    for (const char* addr : {"2:5020/77", "2:5020/1"}) {
        const auto node = GetAdvNode(Addr(addr));
        ASSERT_NE(node, nullptr) << addr;
        ASSERT_NE(node->ExtData, nullptr);
        EXPECT_EQ(node->ExtData->Options, "-q");
        EXPECT_EQ(node->ExtData->Application, "poller %a");
    }
    const auto bare = GetAdvNode(Addr("2:5020/77"));
    EXPECT_EQ(bare->Kind, TNodeKind::None);
    EXPECT_EQ(bare->DialupWays, nullptr);
    EXPECT_EQ(bare->IpWays, nullptr);
}

TEST_F(AdvNodeTest, NothingIsFoundOrCachedWhileACompilationRuns) {
    // Setting the flag by hand imitates a running compilation. The last look-up repeats the
    // address, so it succeeds only if the earlier null was not cached.
    NodelistCompiling = true;
    EXPECT_EQ(FindNode(Addr("2:5020/1")), nullptr);
    EXPECT_EQ(GetAdvNode(Addr("2:5020/1")), nullptr);
    NodelistCompiling = false;
    EXPECT_NE(GetAdvNode(Addr("2:5020/1")), nullptr);
}
