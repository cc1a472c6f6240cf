/*
 * Packs the summary of a session into 28 bytes and appends it to one log file shared by the lines.
 * WriteBinaryLogRecord encodes the record and resolves the path first, then holds the lock while
 * it opens, writes and closes, so records from different threads do not mix. The handle outlives
 * the call only while log files are kept open.
 */
#include "engine/session/BinaryLog.h"

#include <mutex>

#include "config/ini/RegSwitches.h"
#include "config/store/CfgStore.h"
#include "core/io/LogFile.h"
#include "core/text/PathUtil.h"
#include "core/threads/Thread.h"
#include "platform/FileIo.h"

namespace {

std::mutex binaryLogLock;
// Kept open between records while the "Fast logging" option is on.
plat::File binaryLogHandle;

// Stores the low bytes of value, lowest first, and drops the rest: 0x1234 in two bytes becomes 34
// 12, and a count of 300 in one byte becomes 44.
void Put(std::array<uint8_t, BinaryLogRecordSize>& out, size_t at, uint32_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) out[at + i] = static_cast<uint8_t>((value >> (8 * i)) & 0xFF);
}

} // namespace

std::array<uint8_t, BinaryLogRecordSize> EncodeBinaryLogRecord(const TBinaryLogRecord& r) {
    std::array<uint8_t, BinaryLogRecordSize> out{};
    Put(out, 0, static_cast<uint32_t>(r.Remote.Zone), 2);
    Put(out, 2, static_cast<uint32_t>(r.Remote.Net), 2);
    Put(out, 4, static_cast<uint32_t>(r.Remote.Node), 2);
    Put(out, 6, static_cast<uint32_t>(r.Remote.Point), 2);
    Put(out, 8, r.Start, 4);
    Put(out, 12, r.Duration, 4);
    Put(out, 16, r.BytesReceived, 4);
    Put(out, 20, r.BytesSent, 4);
    Put(out, 24, r.FilesReceived, 1);
    Put(out, 25, r.FilesSent, 1);
    Put(out, 26, r.Flags, 2);
    return out;
}

std::string BinaryLogPath() {
    std::string name = ReadRegSwitches().BinaryLog;
    if (name.empty()) name = std::string(RegSwitch::BinaryLogDefault);
    return ResolvePath(GetLogsDir(), name);
}

bool WriteBinaryLogRecord(const TBinaryLogRecord& rec) {
    const auto bytes = EncodeBinaryLogRecord(rec);
    const std::string path = BinaryLogPath();
    std::lock_guard lock(binaryLogLock);
    if (!OpenLogFile(path, binaryLogHandle)) {
        SetSysErrorMsg(path);
        return false;
    }
    bool written = plat::WriteHandle(binaryLogHandle.get(), bytes.data(), bytes.size());
    if (!written) SetSysErrorMsg(path);
    if (!KeepLogFilesOpen()) (void)binaryLogHandle.Close();
    return written;
}
