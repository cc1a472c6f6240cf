/*
 * Moves strings and blocks one byte at a time through TPort's virtual PutChar and GetChar.
 */
#include "lines/Port.h"

void PutString(TPort& port, std::string_view text) {
    for (char c : text) port.PutChar(static_cast<uint8_t>(c));
}

int32_t TPort::GetBlock(uint8_t* buffer, int32_t count) {
    int32_t taken = 0;
    while (taken < count && GetChar(buffer[taken])) ++taken;
    return taken;
}
