#include "lines/Port.h"

void PutString(TPort& port, std::string_view text) {
    for (char c : text) port.PutChar(static_cast<uint8_t>(c));
}
