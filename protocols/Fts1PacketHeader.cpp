/*
 * Reads the sender's address, product code and password from a packet header. The layout is chosen
 * first, 2.2 before 2+, because it decides where zone, point and the boss net lie; what neither
 * layout claims is taken as plain type 2 with point 0.
 */
#include "protocols/Fts1PacketHeader.h"

namespace {

constexpr size_t OrigNode = 0;
constexpr size_t OrigPoint22 = 4;
constexpr size_t SubVersion22 = 16;
constexpr size_t OrigNet = 20;
constexpr size_t ProductLow = 24;
constexpr size_t Password = 26;
constexpr size_t PasswordSize = 8;
constexpr size_t OrigZone = 34;
constexpr size_t AuxNet = 38;
constexpr size_t CapValidation = 40;
constexpr size_t ProductHigh = 42;
constexpr size_t CapWord = 44;
constexpr size_t OrigZone2Plus = 46;
constexpr size_t OrigPoint2Plus = 50;

// A point's packet of the 2+ layout carries 0xFFFF as its net and the boss net in auxNet.
constexpr uint16_t PointNet = 0xFFFF;

// Words are little-endian whatever the host: bytes 02 01 give 0x0102.
uint16_t Word(const uint8_t* h, size_t at) {
    return static_cast<uint16_t>(h[at] | h[at + 1] << 8);
}

// The validation word must be the capability word with its bytes swapped: 0x0001 needs 0x0100 at
// CapValidation.
bool IsType2Plus(const uint8_t* h) {
    uint16_t cw = Word(h, CapWord);
    uint16_t swapped = static_cast<uint16_t>(Word(h, CapValidation) >> 8 | Word(h, CapValidation) << 8);
    // Zeros where a plain type 2 header leaves its fill would match too.
    return cw != 0 && cw == swapped;
}

} // namespace

TPacketOrigin ReadPacketOrigin(const uint8_t* h, uint16_t defaultZone) {
    TPacketOrigin o;
    uint16_t zone = Word(h, OrigZone);
    uint16_t net = Word(h, OrigNet);
    uint16_t point = 0;
    o.ProductCode = h[ProductLow];
    if (Word(h, SubVersion22) == 2) {
        o.Layout = TPacketLayout::Type22;
        point = Word(h, OrigPoint22);
    } else if (IsType2Plus(h)) {
        o.Layout = TPacketLayout::Type2Plus;
        zone = Word(h, OrigZone2Plus);
        point = Word(h, OrigPoint2Plus);
        if (net == PointNet) net = Word(h, AuxNet);
        o.ProductCode += 256u * h[ProductHigh];
    }
    if (zone == 0) zone = defaultZone;
    o.Address = SetFidoAddr(zone, net, Word(h, OrigNode), point);
    const char* pw = reinterpret_cast<const char*>(h + Password);
    // The field has no NUL when the password fills all 8 bytes, so the length is bounded here.
    size_t n = 0;
    while (n < PasswordSize && pw[n] != '\0') ++n;
    o.Password.assign(pw, n);
    return o;
}
