/*
 * Runs the one-byte update functions of the header over whole buffers. The CRC-32 forms take a
 * start value, so one result can be passed on as the start of the next piece; none of them inverts
 * the result.
 */
#include "core/io/Crc.h"

uint16_t Crc16rBlock(const void* buf, size_t n) {
    const auto* p = static_cast<const uint8_t*>(buf);
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i) crc = UpdateCrc16r(p[i], crc);
    return crc;
}

uint16_t Crc16Block(const void* buf, size_t n) {
    const auto* p = static_cast<const uint8_t*>(buf);
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) crc = UpdateCrc16(p[i], crc);
    // UpdateCrc16 adds a byte after the shift, so two zero bytes are needed to carry the last data
    // through the table.
    crc = UpdateCrc16(0, crc);
    return UpdateCrc16(0, crc);
}

uint32_t Crc32Block(const void* buf, size_t n, uint32_t start) {
    const auto* p = static_cast<const uint8_t*>(buf);
    uint32_t crc = start;
    for (size_t i = 0; i < n; ++i) crc = UpdateCrc32(p[i], crc);
    return crc;
}

uint32_t Crc32OfInt(uint32_t v, uint32_t start) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                              static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    return Crc32Block(bytes, sizeof bytes, start);
}

uint32_t Crc32OfStr(std::string_view s, uint32_t start) {
    // Only the low byte of the length counts: 300 characters enter as 44.
    uint32_t crc = UpdateCrc32(static_cast<uint8_t>(s.size()), start);
    return Crc32Block(s.data(), s.size(), crc);
}
