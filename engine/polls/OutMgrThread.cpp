#include "engine/polls/OutMgrThread.h"

#include "core/base/MessageIds.h"
#include "core/base/Messages.h"
#include "core/base/xBase.h"
#include "engine/outbound/Outbound.h"

namespace {

constexpr int32_t RoundWaitMs = 10000;
constexpr uint16_t UnknownFileSet = 1u << 12;

// The node of the previous round with the same address, time, size and status set; nil if none.
int64_t SameNode(const TOutNodeColl& previous, const TOutNode& node) {
    for (int64_t i = 0; i < previous.Count(); ++i) {
        const TOutNode* old = previous.At(i);
        if (old->Address == node.Address && old->Time == node.Time && old->Size == node.Size &&
            old->Status16 == node.Status16)
            return i;
    }
    return -1;
}

int64_t SameAddress(const TOutNodeColl& previous, const TOutNode& node) {
    for (int64_t i = 0; i < previous.Count(); ++i)
        if (previous.At(i)->Address == node.Address) return i;
    return -1;
}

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
    const bool rescan = rescan_.exchange(false);
    TOutbound* outbound = Outbound();
    TOutFileInfoCache cache;
    std::unique_ptr<TOutNodeColl> list = outbound ? outbound->GetOutColl(true, &cache) : nullptr;
    if (!list) list = std::make_unique<TOutNodeColl>();
    if (!previous_) previous_ = std::make_unique<TOutNodeColl>();
    for (int64_t i = list->Count() - 1; i >= 0; --i)
        if (list->At(i)->Status16 == UnknownFileSet) list->FreeAt(i);
    bool changed = false;
    for (int64_t i = 0; i < list->Count(); ++i) {
        TOutNode* node = list->At(i);
        if (int64_t same = SameNode(*previous_, *node); same >= 0) {
            node->Files = std::move(previous_->At(same)->Files);
            previous_->FreeAt(same);
            continue;
        }
        if (int64_t old = SameAddress(*previous_, *node); old >= 0) previous_->FreeAt(old);
        if (outbound)
            node->Files = outbound->CollectNodeFiles(node->Address, node->Status16, true, &cache, nullptr);
        changed = true;
    }
    if (previous_->Count() > 0 || changed || rescan) {
        std::unique_ptr<TOutNodeColl> copy;
        if (list->Count() > 0) copy.reset(static_cast<TOutNodeColl*>(list->Copy().release()));
        {
            std::lock_guard guard(snapshotLock_);
            snapshot_.swap(copy);
        }
        PostMainMsg(WM_OUTBOUND_CHANGED);
    }
    previous_ = std::move(list);
    (void)WaitEvt(wake_, RoundWaitMs);
}
