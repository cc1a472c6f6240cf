/*
 * Arranges the flat nodelist index as a tree of zones, regions, nets, hubs, nodes and points, and
 * helps with searching in it by address. NodelistZones gives the roots, and NodelistChildren gives
 * the next level for one entry according to its NodeLevel. Both walk the index of the shared node
 * controller and fetch entries with FindNode, leaving out addresses it does not find.
 * NodelistPathTo gives the way down to an entry, while the last two functions complete and
 * restrict the address typed by the user.
 */
#include "dialogs/nodelist/NodelistTree.h"

#include <algorithm>

#include "config/nodelist/NodeLookup.h"
#include "core/text/xText.h"

namespace {

// The numbers are compared with what NodeLevel returns, so they must agree with it. Their order
// matters too: a smaller number stands higher in the tree, which NodelistItemExpandable relies on.
enum TLevel { LevelZone = 1, LevelRegion = 2, LevelNet = 3, LevelHub = 4, LevelNode = 5, LevelPoint = 6 };

// The distinct nets of the table, in its order. Collected before any look-up: loading a net
// takes its other blocks out of the table.
std::vector<TZoneNetKey> TableNets(const TNodeController& reader) {
    std::vector<TZoneNetKey> nets;
    for (int64_t i = 0; i < reader.Table.Count(); ++i) {
        const TZoneNetKey key = reader.Table.At(i)->Key;
        // Only the last key collected is compared, so this relies on the blocks of one net
        // standing next to each other in the table.
        if (nets.empty() || nets.back().Zone != key.Zone || nets.back().Net != key.Net) nets.push_back(key);
    }
    return nets;
}

// The index entries of a net that pass keep, looked up in index order.
template <typename F> void AddNetEntries(std::vector<TFidoNode*>& into, int32_t zone, int32_t net, F&& keep) {
    TNodeController* reader = NodeController();
    if (!reader) return;
    const TZoneContainer* zc = reader->SeekNet(reader->FindNet(zone, net), zone, net);
    if (!zc) return;
    // The addresses are gathered first and looked up afterwards, so the walk over the net's index
    // is finished before FindNode is called.
    std::vector<TFidoAddress> addrs;
    for (int64_t i = 0; i < zc->Count(); ++i) {
        const TNetNodeIdx& idx = *zc->At(i);
        if (keep(idx)) addrs.push_back(SetFidoAddr(zone, net, idx.Key.Node, idx.Key.Point));
    }
    for (const TFidoAddress& addr : addrs)
        if (TFidoNode* node = FindNode(addr)) into.push_back(node);
}

// Three passes set the order shown: the points of node 0, then the nodes under no hub, then the
// hubs, which carry their own number as Hub. Nodes that belong to a hub are left out here, since
// NodelistChildren lists them under it.
void AddNetChildren(std::vector<TFidoNode*>& into, int32_t zone, int32_t net) {
    AddNetEntries(into, zone, net, [](const TNetNodeIdx& i) { return i.Key.Node == 0 && i.Key.Point != 0; });
    AddNetEntries(into, zone, net,
                  [](const TNetNodeIdx& i) { return i.Key.Node != 0 && i.Key.Point == 0 && i.Hub == 0; });
    AddNetEntries(into, zone, net, [](const TNetNodeIdx& i) {
        return i.Key.Node != 0 && i.Key.Point == 0 && i.Hub == i.Key.Node;
    });
}

// A net is represented by its node 0 entry. When that is not found, the net adds nothing to the
// tree.
void AddNet(std::vector<TFidoNode*>& into, int32_t zone, int32_t net) {
    if (TFidoNode* node = FindNode(SetFidoAddr(zone, net, 0, 0))) into.push_back(node);
}

// A net stands under its region when the region is listed, else under the zone. A region
// numbered as the zone is the zone's own entry, which is no region.
bool RegionListed(int32_t zone, int32_t net) {
    const int32_t region = RegionOfNet(net);
    return region != zone && FindNode(SetFidoAddr(zone, region, 0, 0)) != nullptr;
}

std::vector<TFidoNode*> ZoneChildren(int32_t zone) {
    std::vector<TFidoNode*> children;
    // The zone's own net comes first, as direct children, and is therefore skipped in the loop
    // below.
    AddNetChildren(children, zone, zone);
    TNodeController* reader = NodeController();
    if (!reader) return children;
    for (const TZoneNetKey& key : TableNets(*reader)) {
        if (key.Zone != zone || key.Net == zone) continue;
        // Numbers below 100 go directly under the zone. In zone 2, net 5020 belongs to region 50:
        // if 2:50/0 is found, the net is left to RegionChildren, otherwise it is added here so
        // that it does not vanish from the tree.
        if (key.Net < 100 || !RegionListed(zone, key.Net)) AddNet(children, zone, key.Net);
    }
    return children;
}

std::vector<TFidoNode*> RegionChildren(int32_t zone, int32_t region) {
    std::vector<TFidoNode*> children;
    AddNetChildren(children, zone, region);
    TNodeController* reader = NodeController();
    if (!reader) return children;
    // The nets whose number begins with exactly the region's number: a region of one digit
    // has none.
    const std::string prefix = std::to_string(region);
    for (const TZoneNetKey& key : TableNets(*reader))
        if (key.Zone == zone && key.Net >= 100 && std::to_string(key.Net).substr(0, 2) == prefix)
            AddNet(children, zone, key.Net);
    return children;
}

} // namespace

std::vector<TFidoNode*> NodelistZones() {
    std::vector<TFidoNode*> zones;
    TNodeController* reader = NodeController();
    if (!reader) return zones;
    for (const TZoneNetKey& key : TableNets(*reader))
        if (key.Net == key.Zone) AddNet(zones, key.Zone, key.Zone);
    return zones;
}

std::vector<TFidoNode*> NodelistChildren(const TFidoNode& node) {
    const TFidoAddress& a = node.Addr;
    std::vector<TFidoNode*> children;
    switch (NodeLevel(node)) {
    case LevelZone:
        return ZoneChildren(a.Zone);
    case LevelRegion:
        return RegionChildren(a.Zone, a.Net);
    case LevelNet:
        AddNetChildren(children, a.Zone, a.Net);
        break;
    // The hub's own points come first, then the nodes that name it as their hub. The hub names
    // itself as well, so it has to be excluded or it would become its own child.
    case LevelHub:
        AddNetEntries(children, a.Zone, a.Net,
                      [&](const TNetNodeIdx& i) { return i.Key.Node == a.Node && i.Key.Point != 0; });
        AddNetEntries(children, a.Zone, a.Net, [&](const TNetNodeIdx& i) {
            return i.Key.Point == 0 && i.Key.Node != a.Node && i.Hub == a.Node;
        });
        break;
    case LevelNode:
        AddNetEntries(children, a.Zone, a.Net,
                      [&](const TNetNodeIdx& i) { return i.Key.Node == a.Node && i.Key.Point != 0; });
        break;
    default:
        break;
    }
    return children;
}

std::string NodelistItemText(const TFidoNode& node) {
    std::string head;
    switch (NodeLevel(node)) {
    case LevelZone:
        head = Format("Zone %d, ", node.Addr.Zone);
        break;
    case LevelRegion:
        head = Format("Region %d, ", node.Addr.Net);
        break;
    case LevelNet:
        head = Format("Net %d, ", node.Addr.Net);
        break;
    case LevelHub:
        head = Format("Hub %d, ", node.Addr.Node);
        break;
    case LevelNode: {
        // Only these three kinds are spelled out after the number; a node of another kind shows
        // the number alone.
        const bool marked =
            node.Kind == TNodeKind::Pvt || node.Kind == TNodeKind::Hold || node.Kind == TNodeKind::Down;
        const std::string kind =
            marked ? Format(" (%s)", std::string(NodeKindName(node.Kind))) : std::string();
        head = Format("Node %d%s, ", node.Addr.Node, kind);
        break;
    }
    default:
        head = Format("Point %d, ", node.Addr.Point);
        break;
    }
    return head + node.Name + ", " + node.Sysop;
}

// Decided without looking up children: levels above a node always count as expandable, even if
// NodelistChildren then returns nothing. A node needs points.
bool NodelistItemExpandable(const TFidoNode& node) {
    const int level = NodeLevel(node);
    return level < LevelNode || (level == LevelNode && node.HasPoints);
}

// Drops digits from the right until fewer than three are left: 5020 becomes 502, then 50. A number
// below 100 comes back unchanged.
int32_t RegionOfNet(int32_t net) {
    while (net >= 100) net /= 10;
    return net;
}

std::vector<TFidoAddress> NodelistPathTo(const TFidoNode& node) {
    const TFidoAddress& a = node.Addr;
    // From the top down: zone, region, net, hub, node, and the entry itself. The steps are
    // computed, not looked up, so a region can appear that the nodelist does not have.
    const TFidoAddress steps[] = {
        SetFidoAddr(a.Zone, a.Zone, 0, 0),     SetFidoAddr(a.Zone, RegionOfNet(a.Net), 0, 0),
        SetFidoAddr(a.Zone, a.Net, 0, 0),      SetFidoAddr(a.Zone, a.Net, node.Hub, 0),
        SetFidoAddr(a.Zone, a.Net, a.Node, 0), a};
    std::vector<TFidoAddress> path;
    // Levels that coincide are kept once. For 2:5020/1042 with Hub 0, the hub step equals the
    // net's 2:5020/0 and the last step equals the node step, leaving four addresses. A zone entry
    // leaves just one.
    for (const TFidoAddress& step : steps)
        if (std::find(path.begin(), path.end(), step) == path.end()) path.push_back(step);
    return path;
}

// Fills in the parts not typed yet. "2:" and "2" both become "2:2/0.0", the zone's own entry;
// "2:5020" becomes "2:5020/0.0", and "2:5020/1." becomes "2:5020/1.0".
std::string CompleteSearchText(const std::string& text) {
    std::string s = text;
    if (s.ends_with(':'))
        s += s.substr(0, s.size() - 1) + "/0.0";
    else if (s.ends_with('/'))
        s += "0.0";
    else if (s.ends_with('.'))
        s += "0";
    // The colon is tested first, because this step also supplies the slash and the dot that the
    // next two tests look for.
    if (s.find(':') == std::string::npos) s = s + ":" + s + "/0.0";
    if (s.find('/') == std::string::npos) s += "/0.0";
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}

bool SearchKeyAllowed(const std::string& text, int cursor, char key) {
    if (key >= '0' && key <= '9') return true;
    // The cursor is brought into the text's range, so a position outside it counts as the nearest
    // end.
    const size_t at = size_t(std::clamp(cursor, 0, int(text.size())));
    const size_t colon = text.find(':');
    const size_t slash = text.find('/');
    const size_t dot = text.find('.');
    // A missing mark does not hinder "before" but fails "after". So a separator may be typed ahead
    // of one still to come, but not without the one that must precede it.
    const auto before = [&](size_t mark) { return mark == std::string::npos || at <= mark; };
    const auto after = [&](size_t mark) { return mark != std::string::npos && at > mark; };
    // Each separator may occur once, in the order colon, slash, dot. In "2:5020" a slash is
    // accepted with the cursor at 6, but refused at 1, which is still in front of the colon.
    switch (key) {
    case ':':
        return colon == std::string::npos && before(slash) && before(dot);
    case '/':
        return slash == std::string::npos && after(colon) && before(dot);
    case '.':
        return dot == std::string::npos && after(colon) && after(slash);
    default:
        return false;
    }
}
