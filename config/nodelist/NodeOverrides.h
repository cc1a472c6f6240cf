#pragma once
// The ways of a node from its per-node override: the imported list of the side first, then the
// configuration, each way merged with the flags of the nodelist entry it stands on.

#include <memory>
#include <string_view>

#include "core/coll/xColl.h"
#include "core/ftn/xFido.h"

// A collection of TAdvNodeData for the dial-up or the TCP/IP side, or nil when the node has no
// override there, the override does not parse or no way of it suits the side. nodelistNode is
// the node's own entry when it belongs to this side: it gives the flags of the direct ways.
// Takes no two locks at once and looks nodes up with none held.
std::unique_ptr<TColl> GetNodeOverrides(const TFidoAddress& addr, bool dialup, const TFidoNode* nodelistNode);

// Creates the collection when there is none, then appends the way.
void AddNodeWay(std::unique_ptr<TColl>& coll, std::unique_ptr<TAdvNodeData> way);

// The flag of a TCP/IP override way that binkd's "-md" stands for: the node's password never
// goes out or is taken in clear; a session with it uses CRAM-MD5 or ends. The node's own
// address as a way ("2:5020/1,CRAM") carries it without changing how the node is reached.
constexpr std::string_view CramRequiredFlag = "CRAM";

// The node's TCP/IP override (the imported one first, as for its ways) names the CRAM flag in
// any way. Read from the text, so that an override that does not parse still demands it.
bool NodeRequiresCram(const TFidoAddress& addr);
