/*
 * Answers node look-ups from two caches, one of built nodes and one of addresses known to give
 * nothing, and builds the node on a miss. Ways are gathered in order of precedence: overrides
 * first, then the nodelist entry, then the DNS host rule, each filling only what is still empty.
 * External-poll data is added last and can make a node on its own. Both caches share cacheLock,
 * and their entries stay until ClearNodeCache, so a change in any source shows only after that
 * call.
 */
#include "config/nodelist/AdvNodeLookup.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "config/nodelist/NodeLookup.h"
#include "config/nodelist/NodeOverrideWays.h"
#include "config/records/CfgContainer.h"
#include "core/ftn/xFido.h"
#include "core/text/xText.h"

std::atomic<bool> IpDaemonActive{false};

namespace {

// Hash maps: a look-up of every node of a big list inserts as many entries as it asks for,
// which a sorted list pays with a search and a shift of its tail each time.
std::mutex cacheLock;
std::unordered_map<TFidoAddress, std::unique_ptr<TAdvNode>, TFidoAddrHash> foundCache;
std::unordered_set<TFidoAddress, TFidoAddrHash> notFoundCache;

std::unique_ptr<TColl> OneWay(std::unique_ptr<TAdvNodeData> way) {
    auto ways = std::make_unique<TColl>();
    ways->Add(std::move(way));
    return ways;
}

// The first poll whose address list matches wins, so the order of the configured polls matters.
// The configuration lock is held for the whole scan because the records belong to the
// configuration.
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
        // Masks and domains are parallel lists; a row that lacks its partner in the other list is
        // ignored.
        const int64_t rows = std::min(masks.Count(), domains.Count());
        int64_t row = 0;
        while (row < rows && !AddrMatchesMaskList(addr, masks.StringAt(row))) ++row;
        if (row == rows) return nullptr;
        // Copied while the lock is held, so that the host name can be put together after its
        // release.
        domain = domains.StringAt(row);
    }
    auto way = std::make_unique<TAdvNodeData>();
    way->Flags = "CM,BNP";
    const std::string point = addr.Point != 0 ? Format("p%d.", addr.Point) : std::string();
    // Zone 2, net 30, node 4, point 1 and the domain "example" give "p1.f4.n30.z2.example", with
    // the quotes as part of the text. Point 0 leaves out the leading "p1." part.
    way->IpHost = "\"" + Format("%sf%d.n%d.z%d.%s", point, addr.Node, addr.Net, addr.Zone, domain) + "\"";
    return way;
}

std::unique_ptr<TAdvNode> BuildAdvNode(const TFidoAddress& addr) {
    const TFidoNode* listed = FindNode(addr);
    const TFidoNode* dialupSource = nullptr;
    const TFidoNode* ipSource = nullptr;
    if (listed) {
        // The phone field of a nodelist entry can also hold an IP address or a host name, so its
        // form decides which kind of way it gives. At most one of the two sources gets set.
        switch (ClassifyNodeItem(listed->Phone, false, false)) {
        case TNodeItemKind::Phone:
            dialupSource = listed;
            break;
        case TNodeItemKind::IpAddress:
        case TNodeItemKind::HostName:
            ipSource = listed;
            break;
        default:
            // Clearing the entry also keeps its name, sysop, location and speed out of a node that
            // overrides or the DNS rule may still produce.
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
    // The last resort, tried only while no other source has given an IP way. It can add an IP way
    // to a node that the nodelist lists with a phone number.
    if (IpDaemonActive && !node->IpWays)
        if (auto way = IpDomainNode(addr)) node->IpWays = OneWay(std::move(way));
    if (!node->DialupWays && !node->IpWays) return nullptr;
    // The listed kind replaces this one only for a usable nodelist entry without overrides; a node
    // known from the DNS rule alone stays Virtual.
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
        std::lock_guard guard(cacheLock);
        if (notFoundCache.contains(addr)) return nullptr;
        // The caller gets a copy to own and change, while the cached node stays as it was.
        if (const auto cached = foundCache.find(addr); cached != foundCache.end())
            return cached->second->CopyNode();
    }
    // Built without cacheLock, so other look-ups are not held up. Two threads may build the same
    // address at once; try_emplace then keeps the first node stored.
    std::unique_ptr<TAdvNode> node = BuildAdvNode(addr);
    if (auto ext = ExtPollData(addr)) {
        // An address with an external poll but no way still gives a node, with both way lists
        // empty.
        if (!node) {
            node = std::make_unique<TAdvNode>();
            node->Addr = addr;
        }
        node->ExtData = std::move(ext);
    }
    std::lock_guard guard(cacheLock);
    if (node)
        foundCache.try_emplace(addr, node->CopyNode());
    else
        notFoundCache.insert(addr);
    return node;
}

void ClearNodeCache() {
    std::lock_guard guard(cacheLock);
    foundCache.clear();
    notFoundCache.clear();
}

void InitNodeCaches() {
    ClearNodeCache();
}

void DoneNodeCaches() {
    ClearNodeCache();
}
