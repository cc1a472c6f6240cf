#pragma once
// Table-driven CRC-16 (both bit orders) and CRC-32, and the bit-reversal table. The tables are
// computed at compile time, so they exist before any thread can ask for them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace crc_tables {

constexpr std::array<uint16_t, 256> Reflected16(uint16_t poly) {
    std::array<uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t c = static_cast<uint16_t>(i);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ poly) : static_cast<uint16_t>(c >> 1);
        t[i] = c;
    }
    return t;
}

constexpr std::array<uint16_t, 256> Forward16(uint16_t poly) {
    std::array<uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t c = static_cast<uint16_t>(i << 8);
        for (int k = 0; k < 8; ++k)
            c = (c & 0x8000) ? static_cast<uint16_t>((c << 1) ^ poly) : static_cast<uint16_t>(c << 1);
        t[i] = c;
    }
    return t;
}

constexpr std::array<uint32_t, 256> Reflected32(uint32_t poly) {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ poly : c >> 1;
        t[i] = c;
    }
    return t;
}

constexpr std::array<uint8_t, 256> BitReversal() {
    std::array<uint8_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned r = 0;
        for (int k = 0; k < 8; ++k)
            if (i & (1u << k)) r |= 0x80u >> k;
        t[i] = static_cast<uint8_t>(r);
    }
    return t;
}

} // namespace crc_tables

inline constexpr std::array<uint16_t, 256> T8408 = crc_tables::Reflected16(0x8408);
inline constexpr std::array<uint16_t, 256> T1021 = crc_tables::Forward16(0x1021);
inline constexpr std::array<uint32_t, 256> TEDB88320 = crc_tables::Reflected32(0xEDB88320);
// Each byte value with its eight bits in reverse order (fax page data).
inline constexpr std::array<uint8_t, 256> BitReversalTable = crc_tables::BitReversal();

constexpr uint16_t UpdateCrc16r(uint8_t b, uint16_t crc) {
    return static_cast<uint16_t>(T8408[(b ^ crc) & 0xFF] ^ (crc >> 8));
}

// The byte enters after the shift (ZModem, YooHoo).
constexpr uint16_t UpdateCrc16(uint8_t b, uint16_t crc) {
    return static_cast<uint16_t>(T1021[crc >> 8] ^ static_cast<uint16_t>(crc << 8) ^ b);
}

constexpr uint32_t UpdateCrc32(uint8_t b, uint32_t crc) {
    return TEDB88320[(b ^ crc) & 0xFF] ^ (crc >> 8);
}

constexpr uint16_t InvertWord(uint16_t w) {
    return static_cast<uint16_t>(~w);
}
constexpr uint32_t InvertLong(uint32_t l) {
    return ~l;
}

// Starts at $FFFF, no final inversion (Hydra inverts afterwards).
uint16_t Crc16rBlock(const void* buf, size_t n);
// Starts at 0 and runs over two zero bytes after the data: CRC-16/XMODEM of the buffer.
uint16_t Crc16Block(const void* buf, size_t n);
uint32_t Crc32Block(const void* buf, size_t n, uint32_t start);
// The four bytes of v, least significant first.
uint32_t Crc32OfInt(uint32_t v, uint32_t start);
// The low byte of the length, then the characters.
uint32_t Crc32OfStr(std::string_view s, uint32_t start);
