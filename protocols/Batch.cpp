/*
 * Clears, copies and measures the record of one file transfer. Reset gives a blank record, while
 * Clear keeps BlockSize and Status; neither touches the stream. BatchCPS works out the speed from
 * the record's own counters.
 */
#include "protocols/Batch.h"

#include "config/ini/MemVorIni.h"
#include "core/text/xText.h"

void TBatch::Reset() {
    Position = 0;
    StartTime = 0;
    Size = 0;
    RestartOffset = 0;
    FileTime = 0;
    BlockSize = 0;
    IncompleteBytes = 0;
    ProtocolWord = 0;
    Status = TBatchStatus::Idle;
    StreamKind = 0;
    FileName.clear();
}

void TBatch::Clear() {
    Position = 0;
    StartTime = 0;
    Size = 0;
    RestartOffset = 0;
    FileTime = 0;
    IncompleteBytes = 0;
    ProtocolWord = 0;
    FileName.clear();
    StreamKind = 1;
}

// The stream has a single owner, so the record cannot be copied whole; a new field has to be added
// here by hand.
std::unique_ptr<TBatch> TBatch::Clone() const {
    auto copy = std::make_unique<TBatch>();
    copy->Position = Position;
    copy->StartTime = StartTime;
    copy->Size = Size;
    copy->RestartOffset = RestartOffset;
    copy->FileTime = FileTime;
    copy->BlockSize = BlockSize;
    copy->IncompleteBytes = IncompleteBytes;
    copy->ProtocolWord = ProtocolWord;
    copy->Status = Status;
    copy->StreamKind = StreamKind;
    copy->FileName = FileName;
    return copy;
}

bool TBatch::SetFileName(std::string_view name) {
    if (name.size() > MaxBatchNameLength) return false;
    FileName.assign(name);
    return true;
}

// Position 50000 with 2000 pending and a restart at 8000 gives 40000 bytes; over 20 seconds that
// is 2000, provided both limits are exceeded.
int32_t BatchCPS(const TBatch& batch, uint32_t pending, uint32_t now, int32_t minSecs, int32_t minBytes) {
    uint32_t done = batch.Position > pending ? batch.Position - pending : batch.Position;
    int64_t bytes = static_cast<int64_t>(done) - batch.RestartOffset;
    if (bytes < 0) bytes = 0;
    // Signed 64-bit, so that a clock set back gives a negative time, not a huge one.
    int64_t seconds = static_cast<int64_t>(now) - batch.StartTime;
    if (seconds > minSecs && bytes > minBytes) return static_cast<int32_t>(bytes / seconds);
    return -1;
}

int32_t BatchCPS(const TBatch& batch, uint32_t pending) {
    auto ini = MemVorIni();
    return BatchCPS(batch, pending, UnixTimeUtc(), ini->CPS_MinSecs, ini->CPS_MinBytes);
}
