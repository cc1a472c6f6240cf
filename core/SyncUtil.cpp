/*
 * Raises the internal error when an event cannot be set or reset, and reverses bits through a
 * table computed at compile time, one lookup per byte.
 */
#include "core/SyncUtil.h"

#include <array>
#include <cerrno>

#include "core/GlobalFail.h"
#include "platform/Errors.h"

namespace {

constexpr std::array<uint8_t, 256> MakeReversedBytes() {
    std::array<uint8_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned r = 0;
        // Bit 0 moves to 0x80 and bit 7 to 0x01, so 0x06 becomes 0x60.
        for (int bit = 0; bit < 8; ++bit)
            if (v & (1u << bit)) r |= 0x80u >> bit;
        table[v] = static_cast<uint8_t>(r);
    }
    return table;
}

constexpr std::array<uint8_t, 256> reversedBytes = MakeReversedBytes();

} // namespace

void SetEvt(plat::Handle h) {
    if (!plat::SetEventHandle(h)) GlobalFail("SetEvent(%d) Error %d", h, plat::WinErrorFromErrno(errno));
}

void ResetEvt(plat::Handle h) {
    if (!plat::ResetEventHandle(h)) GlobalFail("ResetEvent(%d) Error %d", h, plat::WinErrorFromErrno(errno));
}

void ReverseBits(uint8_t* buf, size_t n) {
    // Running it twice over the same bytes restores them.
    for (size_t i = 0; i < n; ++i) buf[i] = reversedBytes[buf[i]];
}
