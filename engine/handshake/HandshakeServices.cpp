/*
 * Default services over the nodelist and outbound, reached through one replaceable pointer that
 * starts at a built-in object and is not locked here.
 */
#include "engine/handshake/HandshakeServices.h"

#include "config/nodelist/AdvNodeLookup.h"
#include "engine/outbound/Outbound.h"

namespace {

THandshakeServices defaults;
THandshakeServices* current = &defaults;

} // namespace

bool THandshakeServices::NodeKnown(const TFidoAddress& addr) {
    return GetAdvNode(addr) != nullptr;
}

// With no outbound the answer is false, the same as for a node just unpaused.
bool THandshakeServices::TogglePause(const TFidoAddress& addr) {
    TOutbound* outbound = Outbound();
    if (!outbound) return false;
    if (outbound->IsNodePaused(addr)) {
        (void)outbound->UnpauseNode(addr);
        return false;
    }
    (void)outbound->PauseNode(addr);
    return true;
}

THandshakeServices& HandshakeServices() {
    return *current;
}

// Keeps the caller's pointer without owning it, so the object must outlive its use here.
void SetHandshakeServices(THandshakeServices* services) {
    current = services ? services : &defaults;
}
