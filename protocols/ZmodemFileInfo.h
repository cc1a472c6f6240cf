#pragma once
// The data subpacket of ZFILE: the name, a NUL, the size in decimal and the modification time in
// octal, a NUL.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zm {

// Longer names are not cut: they are unusable.
constexpr size_t MaxFileNameBytes = 254;

struct TFileInfo {
    std::string Name;
    uint32_t Size = 0;
    uint32_t FileTime = 0;
    // The name ran beyond MaxFileNameBytes; Name holds only its start.
    bool NameTooLong = false;
};

// Backslashes in the name go out as "/"; a time of 0 is left out.
[[nodiscard]] std::vector<uint8_t> BuildFileInfo(const TFileInfo& info);
// The name up to the first NUL (at most MaxFileNameBytes, else NameTooLong) with "/" turned into
// "\"; the size up to a blank or NUL (empty or invalid: 0); the time in octal (leading blanks and
// zeros skipped; empty: now; invalid: 0).
[[nodiscard]] TFileInfo ParseFileInfo(const uint8_t* data, size_t length, uint32_t now);

} // namespace zm
