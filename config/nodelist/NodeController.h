#pragma once
// The reader of nodelist.bin: the net table read at opening, the nets loaded one at a time into
// memory on first use, and the nodes handed out, kept until shutdown.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/coll/xColl.h"
#include "core/ftn/xFido.h"
#include "core/io/xIo.h"

struct TNodePointKey {
    int32_t Node = 0;
    int32_t Point = 0;
};

// One node of a loaded net: where its record lies in the controller's memory stream.
class TNetNodeIdx : public TObject {
public:
    int64_t MemPos = 0;
    int32_t Size = 0;
    int32_t Hub = 0;
    TNodePointKey Key;
    // The node handed out for this entry, once there is one (owned by the controller).
    TFidoNode* Found = nullptr;
};

struct TZoneNetKey {
    int32_t Zone = 0;
    int32_t Net = 0;
};

// One net: its place in the file and, once loaded, its nodes keyed by node, then point.
class TZoneContainer : public TSortedCollOf<TNetNodeIdx, TNodePointKey> {
public:
    TZoneNetKey Key;
    int32_t FirstNode = 0;
    int32_t Offset = 0;
    // Bytes of the block after its count; negative when the table makes no sense of it.
    int64_t BlockLength = 0;
    int64_t NodeCount = 0;
    // Where the net's records begin in the memory stream; -1 while not loaded.
    int64_t MemPos = -1;

protected:
    const TNodePointKey& KeyOfItem(const TNetNodeIdx& idx) const override { return idx.Key; }
    int CompareKeys(const TNodePointKey& a, const TNodePointKey& b) const override {
        return a.Node != b.Node ? CompareValues(a.Node, b.Node) : CompareValues(a.Point, b.Point);
    }
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TZoneContainer>(); }
};

// The net table, keyed by zone, then net; blocks of one net lie together, the later first.
class TTableColl : public TSortedCollOf<TZoneContainer, TZoneNetKey> {
public:
    TTableColl() { AllowDuplicates = true; }

protected:
    const TZoneNetKey& KeyOfItem(const TZoneContainer& zc) const override { return zc.Key; }
    int CompareKeys(const TZoneNetKey& a, const TZoneNetKey& b) const override {
        return a.Zone != b.Zone ? CompareValues(a.Zone, b.Zone) : CompareValues(a.Net, b.Net);
    }
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TTableColl>(); }
};

class TNodeController {
public:
    // Opens the file and reads its net table. A missing file gives an empty table; a damaged one
    // too, with the reason logged (the file is left for the next compilation to replace).
    TNodeController(const std::string& fileName, std::function<void(const std::string&)> log);

    // Index in the net table, -1 when the net is not there.
    int64_t FindNet(int32_t zone, int32_t net) const;
    // The net's container, loaded on first use; every block of the net is merged into it, the
    // later block winning. A net whose blocks do not hold together is loaded empty, logged.
    TZoneContainer* SeekNet(int64_t index, int32_t zone, int32_t net);
    // Owned by the controller's found nodes; nil when the nodelist does not hold the address.
    TFidoNode* FindNode(const TFidoAddress& addr);
    // Takes the nodes handed out so far, for the keep list.
    std::vector<std::unique_ptr<TFidoNode>> TakeFound() { return std::move(found_); }

    TTableColl Table;
    // The records of every net loaded so far.
    TxMemoryStream Mem;

private:
    bool ReadTable();
    bool LoadBlock(const TZoneContainer& zc, std::vector<TNetNodeIdx>& nodes);
    void Fail(const std::string& text);

    std::string fileName_;
    std::function<void(const std::string&)> log_;
    std::unique_ptr<TDosStream> file_;
    // Every node handed out. A node is found again through its net's index entry, which costs
    // two binary searches; a collection sorted by address would move half of itself on every
    // insert, which a walk over the whole nodelist makes quadratic.
    std::vector<std::unique_ptr<TFidoNode>> found_;
};
