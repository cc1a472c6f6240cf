#pragma once
// The shape of the nodelist browser's tree, apart from any widget: which nodes stand under
// which, what an item says, and how a typed search text becomes an address. The tree walks
// the compiled nodelist's net table and loaded nets; callers hold the nodelist lock.

#include <cstdint>
#include <string>
#include <vector>

#include "core/ftn/xFido.h"

// The entries of the zones, each zone's own entry (zone:zone/0), in the net table's order.
std::vector<TFidoNode*> NodelistZones();
// The nodes shown under node, in the order shown:
//   zone: the nodes of the zone's own net, then its regions and the nets whose region is not
//         listed;
//   region: the nodes of the region's own net, then the nets whose number begins with the
//           region's two digits;
//   net: the points of node 0, the nodes without a hub, the hubs;
//   hub: its points, then the nodes of the hub;
//   node: its points.
std::vector<TFidoNode*> NodelistChildren(const TFidoNode& node);

// "Zone 2, name, sysop", "Node 1 (Pvt), name, sysop" and so on by the node's level.
std::string NodelistItemText(const TFidoNode& node);
// Points and nodes without points have nothing to show under them.
bool NodelistItemExpandable(const TFidoNode& node);

// The region a net belongs to: the net number divided by 10 until below 100.
int32_t RegionOfNet(int32_t net);
// The entries between a zone's entry and addr, in the order the tree opens them: zone, region,
// net, hub, the node of a point, addr; an entry met twice stands once.
std::vector<TFidoAddress> NodelistPathTo(const TFidoNode& node);

// A partly typed address made whole: "2:" is the zone's own entry 2:2/0.0, "2:5020/" the net's
// 2:5020/0.0, "2:5020/1." the node 2:5020/1.0, and every part not typed yet is 0.
std::string CompleteSearchText(const std::string& text);
// Whether the search line takes the character typed at cursor: digits always; ":" once, before
// any "/" and "."; "/" once, after the ":" and before any "."; "." once, after both.
bool SearchKeyAllowed(const std::string& text, int cursor, char key);
