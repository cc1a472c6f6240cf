/*
 * Checks how the override text of a node becomes a list of ways, each a phone or a host with its
 * flags. GetNodeOverrides prefers the imported list to the configuration, and a way that names
 * another node takes that node's contact data and flags through the node finder. TTableFinder
 * registers itself as this finder and answers from a map, so the tests need no compiled nodelist.
 * The optional nodelist entry brings flags that are merged with the way's own.
 */
#include <map>
#include <tuple>

#include "config/imports/ImportedOverrides.h"
#include "config/nodelist/NodeFinder.h"
#include "config/nodelist/NodeOverrides.h"
#include "tests/config/CfgTestEnv.h"

namespace {

class TTableFinder : public TNodeFinder {
public:
    // The object is the registered finder from construction to destruction, so two must not be
    // alive at once. Copying is deleted because the destructor of a copy would unregister the
    // original.
    TTableFinder() { SetNodeFinder(this); }
    ~TTableFinder() override { SetNodeFinder(nullptr); }
    TTableFinder(const TTableFinder&) = delete;
    TTableFinder& operator=(const TTableFinder&) = delete;

    void Add(const TFidoAddress& addr, const std::string& phone, const std::string& flags) {
        TFidoNode& node = nodes_[Key(addr)];
        node.Addr = addr;
        node.Phone = phone;
        node.Flags = flags;
    }
    const TFidoNode* FindNode(const TFidoAddress& addr) override {
        auto it = nodes_.find(Key(addr));
        return it == nodes_.end() ? nullptr : &it->second;
    }

private:
    static std::tuple<int32_t, int32_t, int32_t, int32_t> Key(const TFidoAddress& a) {
        return {a.Zone, a.Net, a.Node, a.Point};
    }
    // A std::map does not move its elements, so pointers returned by FindNode stay valid when more
    // nodes are added. Adding the same address again overwrites the node.
    std::map<std::tuple<int32_t, int32_t, int32_t, int32_t>, TFidoNode> nodes_;
};

const TFidoAddress Node10{2, 5020, 10, 0};
const TFidoAddress Hub{2, 5020, 100, 0};

std::unique_ptr<TDialupNodeOvrColl> OvrList(const std::string& ovr) {
    auto coll = std::make_unique<TDialupNodeOvrColl>();
    auto rec = std::make_unique<TNodeOvr>();
    rec->Addr = Node10;
    rec->Ovr = ovr;
    coll->Add(std::move(rec));
    return coll;
}

class NodeOverridesTest : public CfgTest {
protected:
    NodeOverridesTest() {
        Init();
        // The imported list outlives a test, so it is emptied here and again in the destructor.
        // Exchange hands back the former list, and reset frees it.
        ImportedOverrides(true).Exchange(nullptr).reset();
        Finder.Add(Hub, "7-095-999-0000", "CM,XA");
        Finder.Add({2, 5020, 200, 0}, "\"hub.example\"", "CM,IBN");
        Nodelist.Addr = Node10;
        Nodelist.Phone = "7-095-123-4567";
        Nodelist.Flags = "XA,U,TAX";
    }
    ~NodeOverridesTest() override { ImportedOverrides(true).Exchange(nullptr).reset(); }

    void Configure(const std::string& dialupOvr, const std::string& ipOvr = {}) {
        Cfg().DialupNodeOvrs = OvrList(dialupOvr);
        auto ip = std::make_unique<TIPNodeOvrColl>();
        auto rec = std::make_unique<TNodeOvr>();
        rec->Addr = Node10;
        rec->Ovr = ipOvr;
        ip->Add(std::move(rec));
        Cfg().IPNodeOvrs = std::move(ip);
    }

    // A null list gives an empty vector, so the tests can compare a result without checking it
    // first.
    static std::vector<std::string> Ways(const std::unique_ptr<TColl>& ways, bool dialup) {
        std::vector<std::string> out;
        for (int64_t i = 0; ways && i < ways->Count(); ++i) {
            const TAdvNodeData& way = *ways->At<TAdvNodeData>(i);
            out.push_back((dialup ? way.Phone : way.IpHost) + "|" + way.Flags);
        }
        return out;
    }

    TTableFinder Finder;
    TFidoNode Nodelist;
};

TEST_F(NodeOverridesTest, WayFlagsMergeWithTheNodelistFlags) {
    struct Case {
        std::string ovr;
        bool withNodelist;
        std::vector<std::string> ways;
    };
    // The nodelist brings XA,U,TAX. CM and TBX each displace its U,TAX, !ALL drops everything it
    // brought, !XA drops that one flag, and xa matches XA despite its case. 2:5020/100 starts from
    // the hub's own CM,XA, so !CM,V34 leaves XA,V34. Node 999 is unknown and node 200 has a host
    // instead of a phone, so neither gives a dial-up way.
    const Case cases[] = {
        {"7-095-111-2222,CM", true, {"7-095-111-2222|XA,CM"}},
        {"7-095-111-2222,!ALL,XX", true, {"7-095-111-2222|XX"}},
        {"7-095-111-2222,U,TBX", true, {"7-095-111-2222|XA,U,TBX"}},
        {"7-095-111-2222,!XA,V34", true, {"7-095-111-2222|U,TAX,V34"}},
        {"7-095-111-2222,xa", true, {"7-095-111-2222|XA,U,TAX"}},
        {"7-095-111-2222", false, {"7-095-111-2222|"}},
        {"2:5020/100,!CM,V34 7-095-111-2222", true, {"7-095-999-0000|XA,V34", "7-095-111-2222|XA,U,TAX"}},
        {"2:5020/999 2:5020/200", true, {}},
        {"7-095-111-2222,XA 1.2.3.4", true, {}},
    };
    for (const Case& c : cases) {
        Configure(c.ovr);
        auto ways = GetNodeOverrides(Node10, true, c.withNodelist ? &Nodelist : nullptr);
        EXPECT_EQ(Ways(ways, true), c.ways) << c.ovr;
        // No ways must come back as a null pointer and not as an empty list.
        EXPECT_EQ(ways == nullptr, c.ways.empty()) << c.ovr;
    }
}

TEST_F(NodeOverridesTest, DialupWaysLoseIpFlagsTheNodelistBrought) {
    // IBN is the IP flag here. The others keep their order and V34 is appended.
    Nodelist.Flags = "CM,IBN,XA";
    Configure("7-095-111-2222,V34");
    EXPECT_EQ(Ways(GetNodeOverrides(Node10, true, &Nodelist), true),
              std::vector<std::string>{"7-095-111-2222|CM,XA,V34"});
}

TEST_F(NodeOverridesTest, IpWaysKeepTheirSide) {
    // The second way takes the host and CM,IBN from node 200, and !CM leaves IBN.
    Configure("7-095-111-2222", "\"node.example\",IBN 2:5020/200,!CM");
    EXPECT_EQ(Ways(GetNodeOverrides(Node10, false, nullptr), false),
              (std::vector<std::string>{"\"node.example\"|IBN", "\"hub.example\"|IBN"}));
}

TEST_F(NodeOverridesTest, ImportedListComesBeforeTheConfiguration) {
    Configure("7-095-111-2222");
    // The imported record replaces the configured one for this node: the result holds one phone,
    // not both.
    ImportedOverrides(true).Exchange(OvrList("7-095-333-4444,XX")).reset();
    EXPECT_EQ(Ways(GetNodeOverrides(Node10, true, nullptr), true),
              std::vector<std::string>{"7-095-333-4444|XX"});
    EXPECT_EQ(GetNodeOverrides(Node10, false, nullptr), nullptr) << "the IP side has its own list";
    EXPECT_EQ(GetNodeOverrides({2, 5020, 11, 0}, true, nullptr), nullptr);
}

TEST_F(NodeOverridesTest, AnOverrideThatDoesNotParseGivesNoWays) {
    // A way has to start with a phone or an address. The valid phone after the bad part does not
    // rescue the rest.
    Configure("XA 7-095-111-2222");
    EXPECT_EQ(GetNodeOverrides(Node10, true, &Nodelist), nullptr);
}

} // namespace
