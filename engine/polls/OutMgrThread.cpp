/*
 * A thread that rescans the outbound about every ten seconds and keeps a snapshot for the window.
 * Each round compares the new scan with the previous one by address, collects files just for nodes
 * that are new or differ, and publishes a copy when something changed or a rescan was asked for.
 * The previous list belongs to the thread alone, while the snapshot is shared under its lock.
 */
#include "engine/polls/OutMgrThread.h"

#include <map>

#include "core/base/MessageIds.h"
#include "core/base/Messages.h"
#include "core/base/xBase.h"
#include "engine/outbound/Outbound.h"

namespace {

constexpr int32_t RoundWaitMs = 10000;
constexpr uint16_t UnknownFileSet = 1u << 12;

} // namespace

TOutMgrThread::TOutMgrThread() : T_Thread("Outbound Manager"), wake_(CreateEvtA()) {}

TOutMgrThread::~TOutMgrThread() {
    CloseAndZero(wake_);
}

void TOutMgrThread::Stop() {
    Terminated = true;
    SetEvt(wake_);
}

void TOutMgrThread::RequestRescan() {
    rescan_ = true;
    SetEvt(wake_);
}

std::unique_ptr<TOutNodeColl> TOutMgrThread::Snapshot() {
    std::lock_guard guard(snapshotLock_);
    if (!snapshot_) return nullptr;
    return std::unique_ptr<TOutNodeColl>(static_cast<TOutNodeColl*>(snapshot_->Copy().release()));
}

void TOutMgrThread::InvokeExec() {
    // Cleared before the scan, so a request that arrives during it is kept for the next round. The
    // flag starts as true, which makes the first round publish even an empty outbound.
    const bool rescan = rescan_.exchange(false);
    TOutbound* outbound = Outbound();
    TOutFileInfoCache cache;
    std::unique_ptr<TOutNodeColl> list = outbound ? outbound->GetOutColl(true, &cache) : nullptr;
    if (!list) list = std::make_unique<TOutNodeColl>();
    if (!previous_) previous_ = std::make_unique<TOutNodeColl>();
    // Drops nodes whose set holds bit 12 and nothing else: 4096 goes, 4100 stays. Counting down
    // keeps the remaining indexes right after a removal.
    for (int64_t i = list->Count() - 1; i >= 0; --i)
        if (list->At(i)->Status16 == UnknownFileSet) list->FreeAt(i);
    // The previous round's nodes by address (a scan gives each address once): a node whose time,
    // size and status set are the same keeps its files without collecting them again.
    std::map<TFidoAddress, TOutNode*, TFidoAddressOrder> before;
    for (int64_t i = 0; i < previous_->Count(); ++i)
        before.emplace(previous_->At(i)->Address, previous_->At(i));
    bool changed = false;
    for (int64_t i = 0; i < list->Count(); ++i) {
        TOutNode* node = list->At(i);
        if (auto old = before.find(node->Address); old != before.end()) {
            TOutNode* same = old->second;
            // Matched nodes leave the map, so whatever remains after the loop has vanished from
            // the outbound and counts as a change.
            before.erase(old);
            if (same->Time == node->Time && same->Size == node->Size && same->Status16 == node->Status16) {
                // The files can be moved out because the previous list is replaced at the end of
                // the round.
                node->Files = std::move(same->Files);
                continue;
            }
        }
        if (outbound)
            node->Files = outbound->CollectNodeFiles(node->Address, node->Status16, true, &cache, nullptr);
        changed = true;
    }
    if (!before.empty() || changed || rescan) {
        // Copied before the lock is taken and swapped under it, so Snapshot waits only for the
        // swap; the old snapshot is freed after the lock is released. An empty list leaves copy
        // nil, which clears the snapshot.
        std::unique_ptr<TOutNodeColl> copy;
        if (list->Count() > 0) copy.reset(static_cast<TOutNodeColl*>(list->Copy().release()));
        {
            std::lock_guard guard(snapshotLock_);
            snapshot_.swap(copy);
        }
        PostMainMsg(WM_OUTBOUND_CHANGED);
    }
    // Done only now, as the map above points into the old list.
    previous_ = std::move(list);
    (void)WaitEvt(wake_, RoundWaitMs);
}
