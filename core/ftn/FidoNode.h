#pragma once
// A node as the nodelist describes it: the fields of its nodelist line and its record in the
// compiled nodelist.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/coll/SortedColl.h"
#include "core/ftn/FidoAddress.h"
#include "core/io/Streams.h"

enum class TNodeKind : uint8_t {
    None = 0,
    Node = 1,
    Point = 2,
    Hub = 3,
    Host = 4, // a host or a region
    Zone = 5,
    Pvt = 6,
    Hold = 7,
    Down = 8,
    // Ways from overrides or from a rule rather than from the nodelist line.
    Virtual = 9,
    // A nodelist line with an unrecognised keyword.
    Unknown = 10,
};

// "?", "Node", "Point", "Hub", "Host", "Zone", "Pvt", "Hold", "Down", "??", "???".
std::string_view NodeKindName(TNodeKind kind);

constexpr size_t MaxNdlFieldLength = 255;

class TFidoNode : public TObject {
public:
    TNodeKind Kind = TNodeKind::None;
    // The length of this node's record in the compiled nodelist (set by the compiler).
    int32_t RecSize = 0;
    // The compiled nodelist holds points of this node (set by the lookup).
    bool HasPoints = false;
    TFidoAddress Addr;
    // The node number of the hub the node belongs to, 0 for none; a hub carries its own.
    int32_t Hub = 0;
    int32_t Speed = 0;
    std::string Name;
    std::string Sysop;
    std::string Phone;
    std::string Flags;
    std::string Location;

    // From a nodelist line after its keyword: name, location, sysop, phone, speed, and all that
    // follows the fifth comma as the flags. "_" stands for a blank in the first three fields.
    void ParseNdlFields(const TFidoAddress& addr, TNodeKind kind, std::string_view lineRest);

    // Zone and net are not stored; the reader supplies them.
    void SaveToStream(TxStream& stream) const;
    void LoadFromStream(int32_t zone, int32_t net, TxStream& stream);
};

// 1 zone, 2 region, 3 net, 4 hub, 5 node, 6 point, by the node's numbers alone.
int NodeLevel(const TFidoNode& node);

class TFidoNodeColl : public TSortedCollOf<TFidoNode, TFidoAddress> {
protected:
    const TFidoAddress& KeyOfItem(const TFidoNode& node) const override { return node.Addr; }
    int CompareKeys(const TFidoAddress& a, const TFidoAddress& b) const override {
        return CompareFidoAddr(a, b);
    }
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TFidoNodeColl>(); }
};
