/*
 * Overwrites a block with zeros; size 0 leaves the pointer unused.
 */
#include "core/base/WipeMemory.h"

#include <string.h>

void WipeMemory(void* memory, std::size_t size) {
    if (size != 0) explicit_bzero(memory, size);
}
