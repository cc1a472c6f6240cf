/*
 * Empties node records and finds or creates the record of an address, keeping the collection
 * sorted.
 */
#include "config/wizard/NodeWizard.h"

#include <initializer_list>
#include <memory>

// Leaves the references and all flags alone; ClearRefs empties the references and three of the
// flags.
void TNodeWizzardRec::Clear() {
    for (std::string* s :
         {&DialupOvr, &IpOvr, &Password, &OutFileBox, &InFileBox, &PerPoll, &ExtPoll, &PostProc})
        s->clear();
}

void TNodeWizzardRec::ClearRefs() {
    Events.clear();
    Restricts.clear();
    Stations.clear();
    InDaemonRestrict = false;
    InIpAka = false;
    Encrypted = false;
}

TNodeWizzardRec& TNodeWizzardColl::Node(const TFidoAddress& addr) {
    int64_t index;
    // On a miss SearchKey leaves the insertion place in index, so inserting there keeps the order
    // and At(index) is right in both cases.
    if (!SearchKey(addr, index)) InsertAt(index, std::make_unique<TNodeWizzardRec>(addr));
    return *At(index);
}
