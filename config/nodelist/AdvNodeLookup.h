#pragma once
// The node as the engine needs it: the nodelist entry merged with the node overrides, the DNS
// host rule of the TCP/IP daemon and the external-poll data, with caches of found and missing
// nodes.

#include <atomic>
#include <memory>

#include "core/coll/xColl.h"
#include "core/ftn/xFido.h"

// Set by the TCP/IP daemon while it runs: only then does the DNS host rule give IP ways.
extern std::atomic<bool> IpDaemonActive;

// A new node owned by the caller, or nil when there is no way to reach it and no external poll.
std::unique_ptr<TAdvNode> GetAdvNode(const TFidoAddress& addr);
// The node from the nodelist and the overrides, without caches and external-poll data.
std::unique_ptr<TAdvNode> BuildAdvNode(const TFidoAddress& addr);
// The way of the first DNS row whose address list matches, nil when none: a quoted host name
// [p<point>.]f<node>.n<net>.z<zone>.<domain> with the flags CM,BNP.
std::unique_ptr<TAdvNodeData> IpDomainNode(const TFidoAddress& addr);
// Empties both caches (after the configuration, the override lists or the daemon changed).
void ClearNodeCache();

void InitNodeCaches();
void DoneNodeCaches();
