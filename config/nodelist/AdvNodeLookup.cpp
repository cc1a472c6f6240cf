#include "config/nodelist/AdvNodeLookup.h"

#include <algorithm>

#include "config/nodelist/NodeLookup.h"
#include "config/nodelist/NodeOverrideWays.h"
#include "config/records/CfgContainer.h"
#include "core/ftn/xFido.h"
#include "core/text/xText.h"

std::atomic<bool> IpDaemonActive{false};

namespace {

TAdvNodeColl foundCache;
TFidoAddrColl notFoundCache;

std::unique_ptr<TColl> OneWay(std::unique_ptr<TAdvNodeData> way) {
    auto ways = std::make_unique<TColl>();
    ways->Add(std::move(way));
    return ways;
}

std::unique_ptr<TAdvNodeExtData> ExtPollData(const TFidoAddress& addr) {
    TCfgLock lock;
    if (!CfgExists() || !Cfg().ExtPolls) return nullptr;
    const TExtPollColl& polls = *Cfg().ExtPolls;
    for (int64_t i = 0; i < polls.Count(); ++i) {
        const TExtPoll* poll = polls.Rec(i);
        if (!AddrMatchesMaskList(addr, poll->Addrs)) continue;
        auto ext = std::make_unique<TAdvNodeExtData>();
        ext->Options = poll->Options;
        ext->Application = poll->App;
        return ext;
    }
    return nullptr;
}

} // namespace

std::unique_ptr<TAdvNodeData> IpDomainNode(const TFidoAddress& addr) {
    std::string domain;
    {
        TCfgLock lock;
        if (!CfgExists() || !Cfg().IpDomA || !Cfg().IpDomB) return nullptr;
        const TStringColl& masks = *Cfg().IpDomA;
        const TStringColl& domains = *Cfg().IpDomB;
        const int64_t rows = std::min(masks.Count(), domains.Count());
        int64_t row = 0;
        while (row < rows && !AddrMatchesMaskList(addr, masks.StringAt(row))) ++row;
        if (row == rows) return nullptr;
        domain = domains.StringAt(row);
    }
    auto way = std::make_unique<TAdvNodeData>();
    way->Flags = "CM,BNP";
    const std::string point = addr.Point != 0 ? Format("p%d.", addr.Point) : std::string();
    way->IpHost = "\"" + Format("%sf%d.n%d.z%d.%s", point, addr.Node, addr.Net, addr.Zone, domain) + "\"";
    return way;
}

std::unique_ptr<TAdvNode> BuildAdvNode(const TFidoAddress& addr) {
    const TFidoNode* listed = FindNode(addr);
    const TFidoNode* dialupSource = nullptr;
    const TFidoNode* ipSource = nullptr;
    if (listed) {
        switch (ClassifyNodeItem(listed->Phone, false, false)) {
        case TNodeItemKind::Phone:
            dialupSource = listed;
            break;
        case TNodeItemKind::IpAddress:
        case TNodeItemKind::HostName:
            ipSource = listed;
            break;
        default:
            listed = nullptr; // "-Unpublished-" and the like: no way from the nodelist
            break;
        }
    }
    auto node = std::make_unique<TAdvNode>();
    node->Addr = addr;
    const bool overridden = ApplyNodeOverrides(addr, *node, dialupSource, ipSource);
    if (dialupSource && !node->DialupWays) {
        auto way = std::make_unique<TAdvNodeData>();
        way->Flags = listed->Flags;
        way->Phone = listed->Phone;
        node->DialupWays = OneWay(std::move(way));
    }
    if (ipSource && !node->IpWays) {
        auto way = std::make_unique<TAdvNodeData>();
        way->Flags = listed->Flags;
        way->IpHost = listed->Phone;
        node->IpWays = OneWay(std::move(way));
    }
    if (IpDaemonActive && !node->IpWays)
        if (auto way = IpDomainNode(addr)) node->IpWays = OneWay(std::move(way));
    if (!node->DialupWays && !node->IpWays) return nullptr;
    node->Kind = TNodeKind::Virtual;
    if (listed) {
        node->Speed = listed->Speed;
        node->Name = listed->Name;
        node->Sysop = listed->Sysop;
        node->Location = listed->Location;
        if (!overridden) node->Kind = listed->Kind;
    }
    return node;
}

std::unique_ptr<TAdvNode> GetAdvNode(const TFidoAddress& addr) {
    // The nodelist is being replaced: nothing found now may be kept.
    if (NodelistCompiling) return nullptr;
    {
        auto guard = notFoundCache.Locked();
        if (notFoundCache.Find(addr)) return nullptr;
    }
    {
        auto guard = foundCache.Locked();
        if (const TAdvNode* cached = foundCache.Find(addr)) return cached->CopyNode();
    }
    std::unique_ptr<TAdvNode> node = BuildAdvNode(addr);
    if (auto ext = ExtPollData(addr)) {
        if (!node) {
            node = std::make_unique<TAdvNode>();
            node->Addr = addr;
        }
        node->ExtData = std::move(ext);
    }
    if (node) {
        auto guard = foundCache.Locked();
        if (!foundCache.Find(addr)) (void)foundCache.Insert(node->CopyNode());
    } else {
        auto guard = notFoundCache.Locked();
        notFoundCache.InsertAddr(addr);
    }
    return node;
}

void ClearNodeCache() {
    {
        auto guard = foundCache.Locked();
        foundCache.FreeAll();
    }
    auto guard = notFoundCache.Locked();
    notFoundCache.FreeAll();
}

void InitNodeCaches() {
    ClearNodeCache();
}

void DoneNodeCaches() {
    ClearNodeCache();
}
