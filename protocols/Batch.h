#pragma once
// The record of the file moving in one direction of a session. The window shows clones of it, so
// everything but the open stream can be copied.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/xBase.h"
#include "core/io/xIo.h"

// Names a remote can give are capped so that they fit the stored short-string form.
constexpr size_t MaxBatchNameLength = 255;

enum class TBatchStatus : uint8_t { Idle = 0, Running = 1, EndOfBatch = 2 };

class TBatch : public TObject {
public:
    // Bytes done, counted from the start of the file (a resumed file starts at its restart offset).
    uint32_t Position = 0;
    // Unix seconds.
    uint32_t StartTime = 0;
    uint32_t Size = 0;
    uint32_t RestartOffset = 0;
    // Unix seconds, the file's modification time.
    uint32_t FileTime = 0;
    uint32_t BlockSize = 0;
    // Bytes of the block not yet complete (shown while a ZModem frame arrives).
    uint32_t IncompleteBytes = 0;
    // Hydra's file-state word.
    int32_t ProtocolWord = 0;
    TBatchStatus Status = TBatchStatus::Idle;
    // The engine's choice of destination for a received file.
    uint8_t StreamKind = 0;
    std::string FileName;
    std::unique_ptr<TxStream> Stream;

    // Every field but the stream to zero.
    void Reset();
    // After a file: the counters, name and times cleared, stream kind 1.
    void Clear();
    // Every field but the stream.
    [[nodiscard]] std::unique_ptr<TBatch> Clone() const;
    // False (and the name unchanged) when the name is longer than MaxBatchNameLength.
    [[nodiscard]] bool SetFileName(std::string_view name);
};

// Bytes per second of the file so far, or -1 while fewer than minSecs seconds or no more than
// minBytes bytes since the restart offset count. pending: bytes written but not yet confirmed.
[[nodiscard]] int32_t BatchCPS(const TBatch& batch, uint32_t pending, uint32_t now, int32_t minSecs,
                               int32_t minBytes);
// The same with the current time and the [Main] CPS_MinSecs and CPS_MinBytes settings.
[[nodiscard]] int32_t BatchCPS(const TBatch& batch, uint32_t pending);
