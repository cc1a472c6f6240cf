#pragma once
// The override step of building a node: the node overrides resolved against the nodelist into
// the node's dial-up and TCP/IP ways.

#include <memory>

#include "core/coll/xColl.h"
#include "core/ftn/xFido.h"

// Fills node's DialupWays and IpWays (left nil for a side with no override way). dialupSource
// and ipSource are the node's own nodelist entry when its phone field serves that side, else
// nil. True when an override gave the node a way.
bool ApplyNodeOverrides(const TFidoAddress& addr, TAdvNode& node, const TFidoNode* dialupSource,
                        const TFidoNode* ipSource);
