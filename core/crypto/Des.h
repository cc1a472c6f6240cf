#pragma once
// Single DES (FIPS 46-3) on 8-byte blocks in standard byte order, in ECB and CBC.
//
// A key given as two words is first the word that holds key bytes 4..7, then the word that holds
// bytes 0..3, each little-endian: a key stored as 8 bytes is passed as its two halves read
// little-endian, so the DES key bytes are the stored bytes in their stored order. Parity bits are
// neither checked nor corrected.

#include <cstdint>

struct TDesKeySchedule {
    // Two words per round, packed as the round function reads them.
    uint32_t roundKeys[32];

    ~TDesKeySchedule();
};

// A non-zero direction encrypts.
enum class TDesDirection : uint8_t { Decrypt = 0, Encrypt = 1 };

void DesSetKey(const uint8_t* key, TDesKeySchedule& schedule);
void DesInitKey(TDesKeySchedule& schedule, uint32_t keyHigh, uint32_t keyLow);
void DesBlock(uint8_t* block, const TDesKeySchedule& schedule, TDesDirection direction);

// In place over the buffer; the length must be a multiple of 8 (callers pad with zero bytes),
// anything else raises GlobalFail before a byte is touched.
void DesEcb(void* buffer, uint32_t length, TDesDirection direction, uint32_t keyHigh, uint32_t keyLow);
// CBC with a zero initialisation vector: equal plain texts under one key give equal cipher texts.
void DesCbc(void* buffer, uint32_t length, TDesDirection direction, uint32_t keyHigh, uint32_t keyLow);
// One CBC step on an 8-byte block; the 8-byte chaining block is left ready for the next step, so a
// caller can keep a stream going across calls.
void DesCbcBlock(uint8_t* block, const TDesKeySchedule& schedule, uint8_t* chain, TDesDirection direction);
