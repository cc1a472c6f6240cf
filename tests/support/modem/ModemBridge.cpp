/*
 * Joins two simulators through one link that both of them and the bridge share. Posting to the
 * peer happens under the link's lock, so an end cannot detach between being looked up and being
 * posted to.
 */
#include "tests/support/modem/ModemBridge.h"

#include "tests/support/modem/ModemSim.h"

bool TBridgeLink::PostToPeer(const TModemSim* from, std::function<void(TModemSim&)> action) {
    std::lock_guard guard(lock_);
    TModemSim* peer = ends_[0] == from ? ends_[1] : ends_[1] == from ? ends_[0] : nullptr;
    if (!peer) return false;
    peer->Post([peer, action = std::move(action)] { action(*peer); });
    return true;
}

void TBridgeLink::Detach(const TModemSim* end) {
    std::lock_guard guard(lock_);
    for (TModemSim*& e : ends_)
        if (e == end) e = nullptr;
}

void TBridgeLink::DetachAll() {
    std::lock_guard guard(lock_);
    ends_[0] = ends_[1] = nullptr;
}

TModemBridge::TModemBridge(TModemSim& a, TModemSim& b, std::string connectText)
    : link_(std::make_shared<TBridgeLink>(a, b, std::move(connectText))) {
    for (TModemSim* sim : {&a, &b}) sim->Post([sim, link = link_] { sim->bridge_ = link; });
}

TModemBridge::~TModemBridge() {
    // The simulators may still hold the link, so its ends are cleared here.
    link_->DetachAll();
}
