#pragma once
// Bytes from the kernel's random source, for challenges and padding that a peer must not predict.

#include <cstddef>

namespace plat {

// Fills the buffer; blocks only until the kernel's pool is first seeded. False (errno set) when
// the kernel has no such source.
[[nodiscard]] bool FillSystemRandom(void* buffer, size_t length);

} // namespace plat
