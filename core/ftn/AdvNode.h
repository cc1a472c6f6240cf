#pragma once
// The node as the engine sees it: its nodelist data with the overrides applied, its dial-up and
// TCP/IP ways and the data of an external poll.

#include <cstdint>
#include <memory>
#include <string>

#include "core/coll/Collections.h"
#include "core/ftn/FidoAddress.h"
#include "core/ftn/FidoNode.h"
#include "core/io/StoredObject.h"

// One way to reach a node: a dial-up way fills Phone, an IP way IpHost (a dotted address or a
// quoted host name, each optionally with a port).
class TAdvNodeData : public TAdvCpOnlyObject {
public:
    std::string Flags;
    std::string Phone;
    std::string IpHost;

    std::unique_ptr<TAdvCpObject> Copy() const override { return std::make_unique<TAdvNodeData>(*this); }
};

// Taken from the node's external-poll definition.
class TAdvNodeExtData : public TAdvCpOnlyObject {
public:
    std::string Options;
    std::string Application;

    std::unique_ptr<TAdvCpObject> Copy() const override { return std::make_unique<TAdvNodeExtData>(*this); }
};

class TAdvNode : public TAdvCpOnlyObject {
public:
    TNodeKind Kind = TNodeKind::None;
    int32_t Speed = 0;
    std::string Name;
    std::string Sysop;
    std::string Location;
    TFidoAddress Addr;
    // Collections of TAdvNodeData; nil when there is no such way.
    std::unique_ptr<TColl> DialupWays;
    std::unique_ptr<TColl> IpWays;
    std::unique_ptr<TAdvNodeExtData> ExtData;

    std::unique_ptr<TAdvCpObject> Copy() const override;
    std::unique_ptr<TAdvNode> CopyNode() const;
};
