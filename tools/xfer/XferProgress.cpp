/*
 * Compares both directions and the completed count with the values kept from the look before, and
 * stores the new ones for the next.
 */
#include "tools/xfer/XferProgress.h"

bool TXferProgress::TDirection::Advanced(uint32_t started, const TBatch* batch) {
    if (!batch || !batch->Stream) return false;
    // A new file only sets the starting point, so a resume offset does not count as progress.
    if (started != File) {
        File = started;
        Furthest = batch->Position;
        return false;
    }
    if (batch->Position <= Furthest) return false;
    Furthest = batch->Position;
    return true;
}

bool TXferProgress::Look(const TBaseProtocol& protocol, const TReceivedFiles& received,
                         const TSentFiles& sent) {
    bool moved = rx_.Advanced(received.Started, protocol.RxBatch.get());
    // Advanced stands left of the ||, so the send side is updated even when the receive side
    // moved.
    moved = tx_.Advanced(sent.Started, protocol.TxBatch.get()) || moved;
    const uint64_t completed = uint64_t{received.Completed} + sent.Sent;
    if (completed != completed_) {
        completed_ = completed;
        moved = true;
    }
    return moved;
}
