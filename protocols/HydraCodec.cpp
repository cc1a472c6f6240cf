/*
 * Turns a packet's type and data into bytes for the line, and picks packets back out of the
 * incoming stream. On the way out, the type and a CRC are appended to the data, the whole is put
 * into one of four formats, and CAN sequences mark its start and end. On the way in,
 * TDecoder::Feed takes one byte at a time, undoes the CAN escapes and gathers a body, which Finish
 * decodes and checks. The decoder's Options have to agree with the sender's, because they decide
 * which bytes are dropped as noise and which CRC is expected.
 */
#include "protocols/HydraCodec.h"

#include <array>

#include "core/io/Crc.h"

namespace hydra {

namespace {

// The index of a name is its bit number in the options byte, for both OptionNames and
// ParseOptionNames, so the order must not change.
constexpr std::array<std::string_view, 8> Names = {"XON", "TLN", "CTL", "HIC", "HI8", "ASC", "UUE", "C32"};
constexpr char HexDigits[] = "0123456789abcdef";
constexpr uint8_t XON = 0x11;
constexpr uint8_t XOFF = 0x13;
constexpr uint8_t UuBase = 33;
constexpr uint8_t UuLast = 96;

bool IsControl(uint8_t t) {
    return t < 32 || t == 127;
}

// With OptHIC the tests ignore the top bit, so 0x91 is escaped just like XON (0x11). OptTLN
// concerns a carriage return only when the byte before it was '@', which is why the caller has to
// carry the previous byte along.
bool NeedsEscape(uint8_t b, uint8_t options, uint8_t last) {
    uint8_t t = (options & OptHIC) ? static_cast<uint8_t>(b & 0x7F) : b;
    if (t == CAN) return true;
    if ((options & OptXON) && (t == XON || t == XOFF)) return true;
    if ((options & OptTLN) && t == '\r' && (last & 0x7F) == '@') return true;
    return (options & OptCTL) && IsControl(t);
}

void PutEscaped(uint8_t b, uint8_t options, uint8_t& last, std::vector<uint8_t>& out) {
    if (NeedsEscape(b, options, last)) {
        out.push_back(CAN);
        out.push_back(static_cast<uint8_t>(b ^ 0x40));
    } else {
        out.push_back(b);
    }
    // Keeps the plain byte, not its escaped form, since the '@' test looks at the data itself.
    last = b;
}

int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Six bits become 33 to 96, so the result is never a control character, a space or a byte with the
// top bit set.
uint8_t UuChar(unsigned bits) {
    return static_cast<uint8_t>((bits & 0x3F) + UuBase);
}

bool IsHeaderType(TPacketType type) {
    return type == TPacketType::Start || type == TPacketType::Init || type == TPacketType::InitAck ||
           type == TPacketType::End || type == TPacketType::Idle;
}

} // namespace

std::string OptionNames(uint8_t options) {
    std::string text;
    for (size_t bit = 0; bit < Names.size(); ++bit) {
        if (!(options & (1u << bit))) continue;
        if (!text.empty()) text += ',';
        text += Names[bit];
    }
    return text;
}

// Names must match exactly, in upper case and without spaces; unknown ones are skipped. "XON,C32"
// sets bits 0 and 7, giving 0x81.
uint8_t ParseOptionNames(std::string_view text) {
    uint8_t options = 0;
    while (!text.empty()) {
        size_t comma = text.find(',');
        std::string_view name = text.substr(0, comma);
        for (size_t bit = 0; bit < Names.size(); ++bit)
            if (name == Names[bit]) options = static_cast<uint8_t>(options | (1u << bit));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return options;
}

// Header types go out as hex whatever the options are, so they can be read before both sides agree
// on any. For the rest, binary is used unless OptHI8 rules out eight-bit bytes; UUE needs OptCTL
// as well as its own bit, and hex is the fallback.
TFormat FormatFor(TPacketType type, uint8_t txOptions) {
    if (IsHeaderType(type)) return TFormat::Hex;
    if (!(txOptions & OptHI8)) return TFormat::Binary;
    if ((txOptions & OptCTL) && (txOptions & OptUUE)) return TFormat::Uue;
    if (txOptions & OptASC) return TFormat::Ascii;
    return TFormat::Hex;
}

// Sender and decoder both ask here, so they agree on the CRC size; hex packets keep the 16-bit one
// even under OptC32.
bool UsesCrc32(TFormat format, uint8_t options) {
    return (options & OptC32) && format != TFormat::Hex;
}

void EncodeBinary(std::span<const uint8_t> data, uint8_t options, uint8_t& last, std::vector<uint8_t>& out) {
    for (uint8_t b : data) PutEscaped(b, options, last, out);
}

// 0x8A becomes "\8a", a carriage return becomes CAN 'M', and a backslash is doubled. DecodeHex
// reverses the backslash forms, while the CAN form is already undone by TDecoder::Feed.
void EncodeHex(std::span<const uint8_t> data, std::vector<uint8_t>& out) {
    for (uint8_t b : data) {
        if (b & 0x80) {
            out.push_back('\\');
            out.push_back(static_cast<uint8_t>(HexDigits[b >> 4]));
            out.push_back(static_cast<uint8_t>(HexDigits[b & 0xF]));
        } else if (IsControl(b)) {
            out.push_back(CAN);
            out.push_back(static_cast<uint8_t>(b ^ 0x40));
        } else if (b == '\\') {
            out.push_back('\\');
            out.push_back('\\');
        } else {
            out.push_back(b);
        }
    }
}

// Repacks eight-bit bytes into seven-bit ones, lowest bits first. FF 01 gives 7F, then 03 (the bit
// left over plus six new ones), then 00 for the last two bits.
void EncodeAscii(std::span<const uint8_t> data, uint8_t options, uint8_t& last, std::vector<uint8_t>& out) {
    uint32_t bits = 0;
    int count = 0;
    for (uint8_t b : data) {
        bits |= static_cast<uint32_t>(b) << count;
        count += 8;
        while (count >= 7) {
            PutEscaped(static_cast<uint8_t>(bits & 0x7F), options, last, out);
            bits >>= 7;
            count -= 7;
        }
    }
    if (count > 0) PutEscaped(static_cast<uint8_t>(bits & 0x7F), options, last, out);
}

void EncodeUue(std::span<const uint8_t> data, std::vector<uint8_t>& out) {
    size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        unsigned a = data[i], b = data[i + 1], c = data[i + 2];
        out.push_back(UuChar(a >> 2));
        out.push_back(UuChar((a << 4) | (b >> 4)));
        out.push_back(UuChar((b << 2) | (c >> 6)));
        out.push_back(UuChar(c));
    }
    // One leftover byte makes two characters and two make three; there is no padding, so the
    // length tells DecodeUue how many bytes to restore.
    size_t tail = data.size() - i;
    if (tail == 0) return;
    unsigned a = data[i], b = tail == 2 ? data[i + 1] : 0;
    out.push_back(UuChar(a >> 2));
    out.push_back(UuChar((a << 4) | (b >> 4)));
    if (tail == 2) out.push_back(UuChar(b << 2));
}

bool DecodeHex(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out.push_back(in[i]);
            continue;
        }
        // A doubled backslash has to be tested before the hex digits, as it is one character
        // shorter and may end the input.
        if (i + 1 < in.size() && in[i + 1] == '\\') {
            out.push_back('\\');
            ++i;
            continue;
        }
        if (i + 2 >= in.size()) return false;
        int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<uint8_t>(hi << 4 | lo));
        i += 2;
    }
    return true;
}

// Fewer than eight bits can remain at the end; they are the encoder's zero padding and are
// dropped.
bool DecodeAscii(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
    uint32_t bits = 0;
    int count = 0;
    for (uint8_t c : in) {
        if (c & 0x80) return false;
        bits |= static_cast<uint32_t>(c) << count;
        count += 7;
        if (count >= 8) {
            out.push_back(static_cast<uint8_t>(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    }
    return true;
}

bool DecodeUue(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
    // A single leftover character holds six bits, too few for a byte, so such a length cannot come
    // from EncodeUue.
    if (in.size() % 4 == 1) return false;
    for (uint8_t c : in)
        if (c < UuBase || c > UuLast) return false;
    auto v = [&](size_t i) { return static_cast<unsigned>(in[i] - UuBase); };
    size_t i = 0;
    for (; i + 4 <= in.size(); i += 4) {
        out.push_back(static_cast<uint8_t>(v(i) << 2 | v(i + 1) >> 4));
        out.push_back(static_cast<uint8_t>((v(i + 1) << 4 | v(i + 2) >> 2) & 0xFF));
        out.push_back(static_cast<uint8_t>((v(i + 2) << 6 | v(i + 3)) & 0xFF));
    }
    size_t tail = in.size() - i;
    if (tail >= 2) out.push_back(static_cast<uint8_t>((v(i) << 2 | v(i + 1) >> 4) & 0xFF));
    if (tail == 3) out.push_back(static_cast<uint8_t>((v(i + 1) << 4 | v(i + 2) >> 2) & 0xFF));
    return true;
}

// The CRC without its final inversion. Run over a body together with its own stored CRC, it ends
// at a fixed residue, which is what Finish compares; the inverted forms below are the ones sent.
uint16_t Crc16Running(std::span<const uint8_t> data) {
    return Crc16rBlock(data.data(), data.size());
}

uint32_t Crc32Running(std::span<const uint8_t> data) {
    return Crc32Block(data.data(), data.size(), 0xFFFFFFFF);
}

uint16_t Crc16X25(std::span<const uint8_t> data) {
    return InvertWord(Crc16Running(data));
}

uint32_t Crc32(std::span<const uint8_t> data) {
    return InvertLong(Crc32Running(data));
}

void EncodePacketAs(TFormat format, TPacketType type, std::span<const uint8_t> data, uint8_t txOptions,
                    uint8_t& last, std::vector<uint8_t>& out) {
    std::vector<uint8_t> body(data.begin(), data.end());
    // The type follows the data and is covered by the CRC. The CRC goes last, low byte first, an
    // order the residue check in Finish depends on.
    body.push_back(static_cast<uint8_t>(type));
    if (UsesCrc32(format, txOptions)) {
        uint32_t crc = Crc32(body);
        for (int shift = 0; shift < 32; shift += 8) body.push_back(static_cast<uint8_t>(crc >> shift));
    } else {
        uint16_t crc = Crc16X25(body);
        body.push_back(static_cast<uint8_t>(crc));
        body.push_back(static_cast<uint8_t>(crc >> 8));
    }
    out.push_back(CAN);
    out.push_back(static_cast<uint8_t>(format));
    switch (format) {
    case TFormat::Binary:
        EncodeBinary(body, txOptions, last, out);
        break;
    case TFormat::Hex:
        EncodeHex(body, out);
        break;
    case TFormat::Ascii:
        EncodeAscii(body, txOptions, last, out);
        break;
    case TFormat::Uue:
        EncodeUue(body, out);
        break;
    }
    out.push_back(CAN);
    out.push_back('a');
    // The line end lies outside the packet: after 'a' the decoder is no longer collecting and
    // ignores it.
    if (format != TFormat::Binary && type != TPacketType::Data) {
        out.push_back('\r');
        out.push_back('\n');
    }
}

void EncodePacket(TPacketType type, std::span<const uint8_t> data, uint8_t txOptions, uint8_t& last,
                  std::vector<uint8_t>& out) {
    EncodePacketAs(FormatFor(type, txOptions), type, data, txOptions, last, out);
}

TDecoder::TResult TDecoder::Feed(uint8_t b) {
    if (Options & OptHI8) b &= 0x7F;
    if (b == CAN) {
        // Five CANs with no ordinary byte between them cancel the session; a packet being gathered
        // is given up.
        if (++canCount_ >= 5) {
            canCount_ = 0;
            collecting_ = false;
            return TResult::Cancelled;
        }
        return TResult::None;
    }
    uint8_t t = (Options & OptHIC) ? static_cast<uint8_t>(b & 0x7F) : b;
    // The sender escapes these bytes under the same options, so a bare one was put in by the line.
    // Returning before canCount_ is cleared keeps a pending escape alive: CAN, XON, 'Q' still
    // decodes as CAN 'Q'.
    if ((Options & OptXON) && (t == XON || t == XOFF)) return TResult::None;
    if ((Options & OptCTL) && IsControl(t)) return TResult::None;
    bool escaped = canCount_ > 0;
    canCount_ = 0;
    if (escaped) {
        // The letters 'a' to 'e' cannot be confused with escaped data, because they would stand
        // for '!' to '%', which PutEscaped never escapes. A new start discards an unfinished
        // packet.
        if (b >= 'b' && b <= 'e') {
            collecting_ = true;
            raw_.clear();
            format_ = static_cast<TFormat>(b);
            return TResult::None;
        }
        if (b == 'a') {
            if (!collecting_) return TResult::None;
            collecting_ = false;
            return Finish();
        }
        // Reverses the sender's flip: 'Q' (0x51) becomes 0x11 again.
        b ^= 0x40;
    }
    if (!collecting_) return TResult::None;
    // Bounds the memory a packet without an end can take. It is reported once, and the rest is
    // skipped until the next start sequence.
    if (raw_.size() >= MaxPacket) {
        collecting_ = false;
        raw_.clear();
        return TResult::TooLong;
    }
    raw_.push_back(b);
    return TResult::None;
}

TDecoder::TResult TDecoder::Finish() {
    data_.clear();
    bool decoded = true;
    switch (format_) {
    case TFormat::Binary:
        data_ = raw_;
        break;
    case TFormat::Hex:
        decoded = DecodeHex(raw_, data_);
        break;
    case TFormat::Ascii:
        decoded = DecodeAscii(raw_, data_);
        break;
    case TFormat::Uue:
        decoded = DecodeUue(raw_, data_);
        break;
    }
    raw_.clear();
    if (!decoded) return TResult::BadEncoding;
    size_t crcBytes;
    if (UsesCrc32(format_, Options)) {
        crcBytes = 4;
        // Too short to hold a type and a CRC, so it is passed over silently instead of being
        // reported as an error.
        if (data_.size() < crcBytes + 1) return TResult::None;
        if (Crc32Running(data_) != Crc32Residue) return TResult::BadCrc;
    } else {
        crcBytes = 2;
        if (data_.size() < crcBytes + 1) return TResult::None;
        if (Crc16Running(data_) != Crc16Residue) return TResult::BadCrc;
    }
    // Strips the tail in the reverse of the order EncodePacketAs built it: first the CRC, then the
    // type, leaving only the data.
    data_.resize(data_.size() - crcBytes);
    type_ = static_cast<TPacketType>(data_.back());
    data_.pop_back();
    return TResult::Packet;
}

} // namespace hydra
