#pragma once
// The override step of building a node: the node overrides of the configuration resolved
// against the nodelist into the node's dial-up and TCP/IP ways.

#include <memory>

#include "core/AdvNode.h"
#include "core/Collections.h"
#include "core/FidoNode.h"

// Fills node's DialupWays and IpWays (left nil for a side with no override way). dialupSource
// and ipSource are the node's own nodelist entry when its phone field serves that side, else
// nil. True when an override gave the node a way.
bool ApplyNodeOverrides(const TFidoAddress& addr, TAdvNode& node, const TFidoNode* dialupSource,
                        const TFidoNode* ipSource);

// One side's ways from the configuration's override records (the first record of the address);
// a TColl of TAdvNodeData, or nil when there is no record, it does not parse or gives no way.
std::unique_ptr<TColl> ConfigNodeOverrideWays(const TFidoAddress& addr, bool dialup, const TFidoNode* nodelistNode);
