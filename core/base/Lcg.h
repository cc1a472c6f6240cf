#pragma once
// The program's private pseudo-random generator: timer spreads, file names, padding. Not for
// secrets.

#include <cstdint>

// state := state * 134775813 + 1 (mod 2^32); returns the new state.
uint32_t LcgNext();
// A value in 0..n-1: the high half of LcgNext() * n.
uint32_t LcgRandom(uint32_t n);
