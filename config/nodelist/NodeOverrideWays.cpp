/*
 * Resolves a node's dial-up and TCP/IP overrides separately, replacing both way lists, and reports
 * whether either side has one.
 */
#include "config/nodelist/NodeOverrideWays.h"

#include "config/nodelist/NodeOverrides.h"

bool ApplyNodeOverrides(const TFidoAddress& addr, TAdvNode& node, const TFidoNode* dialupSource,
                        const TFidoNode* ipSource) {
    node.DialupWays = GetNodeOverrides(addr, true, dialupSource);
    node.IpWays = GetNodeOverrides(addr, false, ipSource);
    return node.DialupWays || node.IpWays;
}
