#include "config/records/PortsList.h"

#include "core/text/xText.h"

bool ParsePortsList(TIntArray* ports, std::string_view text, std::string* badValue) {
    if (ports) IntArrayFree(*ports);
    std::string rest(text);
    while (!TrimBlanks(rest).empty()) {
        std::string token = CutToken(rest, ' ');
        if (token.empty()) continue;
        // A bound port is 16 bits: anything wider would be cut silently into another port.
        const uint32_t value = DecToInt(token);
        if (value == InvalidDec || value < MinTcpPort || value > MaxTcpPort) {
            if (badValue) *badValue = token;
            return false;
        }
        if (ports) IntArrayAdd(*ports, static_cast<int32_t>(value));
    }
    return true;
}
