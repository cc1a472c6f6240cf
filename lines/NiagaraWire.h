#pragma once
// The Niagara block format, one direction: a sync of five 0x18 bytes, then length, ack, sequence,
// up to 255 data bytes and a CRC-32, every byte from the length on escaped, and every byte but the
// preamble XORed with that direction's byte. Everything here crosses the wire.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr uint8_t NiagaraSyncByte = 0x18;
constexpr int NiagaraSyncCount = 5;
// An escaped byte is sent as 0x18 followed by the byte XOR this.
constexpr uint8_t NiagaraEscapeXor = 0x40;
constexpr uint8_t NiagaraSeqMask = 0x7F;
// Bit 7 of the ack byte asks the peer to resend the block it names.
constexpr uint8_t NiagaraResendBit = 0x80;
constexpr size_t NiagaraMaxData = 255;
constexpr size_t NiagaraCrcSize = 4;
// CRC-32 run over a block with its own CRC appended leaves this.
constexpr uint32_t NiagaraCrcResidue = 0xDEBB20E3;

// Sent in the clear before every block until the peer's first good block has arrived.
constexpr std::string_view NiagaraCallerPreamble = "-TZP16B2-";
constexpr std::string_view NiagaraAnswererPreamble = "-PZT8AF6-";

// The XOR bytes of the two directions: the calling side writes with the first and reads with the
// second, the answering side the other way round. They are part of the wire format: two
// installations only understand each other with the same pair, so these must never change. Both
// turn the sync into bytes that no other line protocol takes for a cancel.
constexpr std::array<uint8_t, 2> NiagaraXorBytes = {0xA7, 0xC9};

constexpr uint8_t NiagaraOutXor(bool caller) {
    return NiagaraXorBytes[caller ? 0 : 1];
}
constexpr uint8_t NiagaraInXor(bool caller) {
    return NiagaraXorBytes[caller ? 1 : 0];
}

// The distance of two 7-bit sequence numbers; negative when a is before b.
int SeqDiff(uint8_t a, uint8_t b);

// Appends one block as it goes on the wire, preamble excepted.
void AppendNiagaraBlock(std::string& out, uint8_t ack, uint8_t seq, const uint8_t* data, size_t length,
                        uint8_t xorByte);
