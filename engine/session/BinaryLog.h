#pragma once
// The binary session log: one 28-byte little-endian record appended per session, shared by all
// lines.

#include <array>
#include <cstdint>
#include <string>

#include "core/ftn/FidoAddress.h"

constexpr uint16_t BinLogAnswered = 1;
constexpr uint16_t BinLogCalled = 2;
constexpr uint16_t BinLogCompleted = 4;
constexpr uint16_t BinLogSecure = 8;

constexpr size_t BinaryLogRecordSize = 28;

struct TBinaryLogRecord {
    TFidoAddress Remote;
    // Unix seconds, UTC.
    uint32_t Start = 0;
    uint32_t Duration = 0;
    uint32_t BytesReceived = 0;
    uint32_t BytesSent = 0;
    uint32_t FilesReceived = 0;
    uint32_t FilesSent = 0;
    uint16_t Flags = 0;
};

[[nodiscard]] std::array<uint8_t, BinaryLogRecordSize> EncodeBinaryLogRecord(const TBinaryLogRecord& rec);
// The file named by the registry value "binary_log" in the logs directory.
[[nodiscard]] std::string BinaryLogPath();
// Appends the record under the program-wide lock; false with the system error as the thread's
// error text when it could not be written.
bool WriteBinaryLogRecord(const TBinaryLogRecord& rec);
