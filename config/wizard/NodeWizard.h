#pragma once
// The node inspector's model: every setting of the configuration that concerns one FTN address,
// gathered out of the per-node lists into one record per address and written back into them.
// Both run on the GUI thread, which is also the only one that changes those lists.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/coll/xColl.h"
#include "core/ftn/xFido.h"

class TCfgContainer;

class TNodeWizzardRec : public TObject {
public:
    explicit TNodeWizzardRec(const TFidoAddress& addr) : Addr(addr) {}

    TFidoAddress Addr;
    // Element ids of the events whose atoms, the dial-up restriction schemes and the stations
    // whose AKA lists name the address; each id once.
    std::vector<int32_t> Events;
    std::vector<int32_t> Restricts;
    std::vector<int32_t> Stations;
    std::string DialupOvr;
    std::string IpOvr;
    std::string Password;
    // The status letter, "|" and the directory text.
    std::string OutFileBox;
    // The directory of an "&" post-processor rule, without the "&".
    std::string InFileBox;
    std::string PerPoll;
    // The options, "|" and the application.
    std::string ExtPoll;
    std::string PostProc;
    // Another password record after the first names the address too. Sessions use the first,
    // which Password shows and a store edits; the later one has no effect, and the inspector
    // says that it exists.
    bool SecondPassword = false;
    bool InDaemonRestrict = false;
    bool InIpAka = false;
    bool Encrypted = false;
    // A work mark of StoreNodeWizzard.
    bool Seen = false;

    // Empties the eight string settings.
    void Clear();
    // Empties the references and their flags, the part that Gather without Full recomputes.
    void ClearRefs();
};

// The order of the collection's keys, for the sets and maps of gathering and storing.
struct TFidoAddrLess {
    bool operator()(const TFidoAddress& a, const TFidoAddress& b) const { return CompareFidoAddr(a, b) < 0; }
};

class TNodeWizzardColl : public TSortedCollOf<TNodeWizzardRec, TFidoAddress> {
public:
    // The record of the address; a new empty one in sorted place when there is none.
    TNodeWizzardRec& Node(const TFidoAddress& addr);
    // From the global configuration. Full starts afresh with every setting; without it only the
    // references and flags of the records present are recomputed (records that appear in them
    // are added).
    void Gather(bool full);
    void Gather(const TCfgContainer& cfg, bool full);

protected:
    const TFidoAddress& KeyOfItem(const TNodeWizzardRec& item) const override { return item.Addr; }
    int CompareKeys(const TFidoAddress& a, const TFidoAddress& b) const override {
        return CompareFidoAddr(a, b);
    }
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TNodeWizzardColl>(); }
};

// Writes the settings of the records back into the global configuration under its lock. With
// oneRec only the entries of that record's address are touched; a record whose values were
// cleared removes the node's entries and takes its address out of shared ones. Entries shared
// with other addresses are split when the node's value differs.
void StoreNodeWizzard(TNodeWizzardColl& coll, TNodeWizzardRec* oneRec);
