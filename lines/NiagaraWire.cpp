/*
 * Builds outgoing Niagara blocks and compares their wrapping sequence numbers; the CRC is taken
 * over the plain bytes, before escaping and the XOR.
 */
#include "lines/NiagaraWire.h"

#include <cstdlib>

#include "core/io/Crc.h"

int SeqDiff(uint8_t a, uint8_t b) {
    int d = static_cast<int>(a) - static_cast<int>(b);
    if (std::abs(d) < 32) return d;
    // A gap of 32 or more counts as a wrap at 128: a = 2, b = 126 gives -124, then 4.
    return a > b ? d - 128 : d + 128;
}

namespace {

void PutEscaped(std::string& out, uint8_t b, uint8_t xorByte) {
    if (b == NiagaraSyncByte) {
        out.push_back(static_cast<char>(NiagaraSyncByte ^ xorByte));
        b ^= NiagaraEscapeXor;
    }
    out.push_back(static_cast<char>(b ^ xorByte));
}

} // namespace

void AppendNiagaraBlock(std::string& out, uint8_t ack, uint8_t seq, const uint8_t* data, size_t length,
                        uint8_t xorByte) {
    out.append(NiagaraSyncCount, static_cast<char>(NiagaraSyncByte ^ xorByte));
    uint32_t crc = 0xFFFFFFFF;
    auto field = [&](uint8_t b) {
        crc = UpdateCrc32(b, crc);
        PutEscaped(out, b, xorByte);
    };
    field(static_cast<uint8_t>(length));
    field(ack);
    field(seq);
    for (size_t i = 0; i < length; ++i) field(data[i]);
    crc = ~crc;
    // Lowest byte first, and past field(), which would go on changing crc.
    for (size_t i = 0; i < NiagaraCrcSize; ++i)
        PutEscaped(out, static_cast<uint8_t>(crc >> (8 * i)), xorByte);
}
