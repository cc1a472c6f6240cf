#pragma once
// The packet layer of Hydra: options, the four encodings of a packet with its CRC, and the
// decoder that filters the line's bytes, collects one packet and checks it. It knows nothing of
// ports or files, so the tests and the fuzz targets drive it with plain bytes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hydra {

constexpr uint8_t CAN = 0x18;
// The longest packet the decoder collects, escapes undone.
constexpr uint32_t MaxPacket = 6183;

// Option bits.
constexpr uint8_t OptXON = 0x01; // escape XON and XOFF
constexpr uint8_t OptTLN = 0x02; // escape CR after "@"
constexpr uint8_t OptCTL = 0x04; // escape every control character
constexpr uint8_t OptHIC = 0x08; // ignore bit 7 when deciding what to escape
constexpr uint8_t OptHI8 = 0x10; // the line is not 8-bit clean
constexpr uint8_t OptASC = 0x20; // 7-bit ASCII format allowed
constexpr uint8_t OptUUE = 0x40; // UU-style format allowed
constexpr uint8_t OptC32 = 0x80; // CRC-32
constexpr uint8_t AllOptions = 0xFF;

enum class TPacketType : uint8_t {
    Start = 'A',
    Init = 'B',
    InitAck = 'C',
    FInfo = 'D',
    FInfoAck = 'E',
    Data = 'F',
    DataAck = 'G',
    RPos = 'H',
    Eof = 'I',
    EofAck = 'J',
    End = 'K',
    Idle = 'L',
};

enum class TFormat : uint8_t { Binary = 'b', Hex = 'c', Ascii = 'd', Uue = 'e' };

// The names joined by ",", in bit order.
[[nodiscard]] std::string OptionNames(uint8_t options);
// Names this side does not know are dropped.
[[nodiscard]] uint8_t ParseOptionNames(std::string_view text);

// The format a packet of this type goes out in under these transmit options.
[[nodiscard]] TFormat FormatFor(TPacketType type, uint8_t txOptions);
[[nodiscard]] bool UsesCrc32(TFormat format, uint8_t options);

// The packet as it goes on the line, without the peer's prefix: CAN, the format letter, the
// encoded data, type and CRC, CAN "a", and CR LF after a text format unless it is DATA. last is
// the escaper's last byte, carried from packet to packet.
void EncodePacket(TPacketType type, std::span<const uint8_t> data, uint8_t txOptions, uint8_t& last,
                  std::vector<uint8_t>& out);
// The same in a given format (for the tests of each encoding).
void EncodePacketAs(TFormat format, TPacketType type, std::span<const uint8_t> data, uint8_t txOptions,
                    uint8_t& last, std::vector<uint8_t>& out);

// The body of each encoding alone; a decoder gives false for input that is not of its encoding.
void EncodeBinary(std::span<const uint8_t> data, uint8_t options, uint8_t& last, std::vector<uint8_t>& out);
void EncodeHex(std::span<const uint8_t> data, std::vector<uint8_t>& out);
void EncodeAscii(std::span<const uint8_t> data, uint8_t options, uint8_t& last, std::vector<uint8_t>& out);
void EncodeUue(std::span<const uint8_t> data, std::vector<uint8_t>& out);
[[nodiscard]] bool DecodeHex(std::span<const uint8_t> in, std::vector<uint8_t>& out);
[[nodiscard]] bool DecodeAscii(std::span<const uint8_t> in, std::vector<uint8_t>& out);
[[nodiscard]] bool DecodeUue(std::span<const uint8_t> in, std::vector<uint8_t>& out);

// CRC-16/X-25 (reflected 0x8408, start 0xFFFF, inverted) and CRC-32 (inverted).
[[nodiscard]] uint16_t Crc16X25(std::span<const uint8_t> data);
[[nodiscard]] uint32_t Crc32(std::span<const uint8_t> data);
// What the running CRC over data and its appended CRC comes to.
constexpr uint16_t Crc16Residue = 0xF0B8;
constexpr uint32_t Crc32Residue = 0xDEBB20E3;
[[nodiscard]] uint16_t Crc16Running(std::span<const uint8_t> data);
[[nodiscard]] uint32_t Crc32Running(std::span<const uint8_t> data);

class TDecoder {
public:
    enum class TResult : uint8_t {
        None,        // the byte was taken; no packet yet
        Packet,      // a good packet: Type() and Data()
        Cancelled,   // the fifth CAN in a row
        TooLong,     // longer than MaxPacket: dropped
        BadEncoding, // not of its format: dropped
        BadCrc,      // dropped
    };

    // The negotiated options: they filter the bytes and choose the CRC.
    uint8_t Options = 0;

    TResult Feed(uint8_t b);

    [[nodiscard]] TPacketType Type() const { return type_; }
    [[nodiscard]] const std::vector<uint8_t>& Data() const { return data_; }
    [[nodiscard]] TFormat Format() const { return format_; }
    // Bytes collected for the packet under way; -1 when not collecting.
    [[nodiscard]] int32_t Collected() const { return collecting_ ? static_cast<int32_t>(raw_.size()) : -1; }

private:
    TResult Finish();

    std::vector<uint8_t> raw_;
    std::vector<uint8_t> data_;
    uint8_t canCount_ = 0;
    bool collecting_ = false;
    TFormat format_ = TFormat::Binary;
    TPacketType type_ = TPacketType::Start;
};

} // namespace hydra
