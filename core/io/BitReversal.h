#pragma once
// The bit reversal of fax page data.

#include <cstddef>
#include <cstdint>

// Reverses the bit order of each of n bytes in place.
void ReverseBits(uint8_t* buf, size_t n);
