#pragma once
// BinkP command frames: the listener's busy answer and the BinkP protocol build them alike.

#include <cstdint>
#include <string>
#include <string_view>

enum class TBinkpCmd : uint8_t {
    M_NUL = 0,
    M_ADR = 1,
    M_PWD = 2,
    M_FILE = 3,
    M_OK = 4,
    M_EOB = 5,
    M_GOT = 6,
    M_ERR = 7,
    M_BSY = 8,
    M_GET = 9,
    M_SKIP = 10,
};

// Bit 15 of the two-byte frame header marks a command frame.
inline constexpr uint16_t BinkpCommandBit = 0x8000;
inline constexpr uint16_t BinkpMaxFrameLength = 0x7FFF;

// The frame: header, command byte, argument and a closing NUL. An argument too long for one
// frame is cut so that the header never claims more than a frame can hold.
[[nodiscard]] std::string MakeBinkpCommand(TBinkpCmd command, std::string_view argument);
