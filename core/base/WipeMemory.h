#pragma once
// Clears memory that held key material in a way the optimiser may not drop, even when the memory is
// never read again.

#include <cstddef>

void WipeMemory(void* memory, std::size_t size);
