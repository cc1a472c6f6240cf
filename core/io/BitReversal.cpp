/*
 * Replaces each byte through a lookup table; a second call restores the buffer.
 */
#include "core/io/BitReversal.h"

#include "core/io/Crc.h"

void ReverseBits(uint8_t* buf, size_t n) {
    for (size_t i = 0; i < n; ++i) buf[i] = BitReversalTable[buf[i]];
}
