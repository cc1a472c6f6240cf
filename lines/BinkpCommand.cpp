/*
 * Builds a complete BinkP command frame in one string.
 */
#include "lines/BinkpCommand.h"

std::string MakeBinkpCommand(TBinkpCmd command, std::string_view argument) {
    // The length also counts command byte and NUL, leaving the argument 32765 bytes.
    argument = argument.substr(0, BinkpMaxFrameLength - 2);
    const auto length = static_cast<uint16_t>(argument.size() + 2);
    const auto header = static_cast<uint16_t>(length | BinkpCommandBit);
    std::string frame;
    frame.reserve(argument.size() + 4);
    // High byte first: "abc" has length 5, so 0x80, 0x05.
    frame.push_back(static_cast<char>(header >> 8));
    frame.push_back(static_cast<char>(header & 0xFF));
    frame.push_back(static_cast<char>(command));
    frame.append(argument);
    frame.push_back('\0');
    return frame;
}
