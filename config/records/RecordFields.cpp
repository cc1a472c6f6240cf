/*
 * Writes and reads id lists, checking a stored count before memory is reserved for it.
 */
#include "config/records/RecordFields.h"

void WriteIdArray(TxStream& stream, const std::vector<int32_t>& ids) {
    stream.WriteVarint(static_cast<uint32_t>(ids.size()));
    for (int32_t id : ids) WriteInt32(stream, id);
}

std::vector<int32_t> ReadIdArray(TxStream& stream) {
    uint32_t n = stream.ReadVarint();
    int64_t left = stream.BytesLeft();
    // Ten ids need 40 bytes. The 64-bit product cannot wrap for a huge count; a negative BytesLeft
    // skips the test.
    if (left >= 0 && uint64_t(n) * 4 > uint64_t(left)) GlobalFail("ReadIdArray: %d ids in %d bytes", n, left);
    std::vector<int32_t> ids;
    ids.reserve(n);
    for (uint32_t i = 0; i < n; ++i) ids.push_back(ReadInt32(stream));
    return ids;
}
