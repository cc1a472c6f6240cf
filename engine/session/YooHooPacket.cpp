/*
 * Converts the YooHoo hello between its fields and its 128 bytes, and frames and checks it for the
 * line. Build and Parse share one table of offsets, so a field moved there moves for both. Build's
 * result goes through Frame to be sent; in the other direction the start byte has to be off before
 * YooHooFrameCrcGood sees the 130 bytes, and Parse takes the first 128 of them.
 */
#include "engine/session/YooHooPacket.h"

#include <algorithm>
#include <cstring>

#include "core/ftn/FidoAddrColl.h"
#include "core/io/Crc.h"

namespace {

// Bytes 106 to 113, between the password and the capabilities, and those from 116 on belong to no
// field here; Build leaves them zero.
constexpr size_t OffSignal = 0, OffHelloVersion = 2, OffProduct = 4, OffMajor = 6, OffMinor = 8;
constexpr size_t OffSystem = 10, SystemSize = 60;
constexpr size_t OffSysop = 70, SysopSize = 20;
constexpr size_t OffZone = 90, OffNet = 92, OffNode = 94, OffPoint = 96;
constexpr size_t OffPassword = 98, PasswordSize = 8;
constexpr size_t OffCapabilities = 114;

// Keeps the low 16 bits, low byte first: 111 is stored as 6F 00, and 65537 would become 1.
void PutWord(TYooHooBytes& p, size_t at, uint32_t value) {
    p[at] = static_cast<uint8_t>(value & 0xFF);
    p[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

uint16_t Word(std::span<const uint8_t, YooHooPacketSize> p, size_t at) {
    return static_cast<uint16_t>(p[at] | (p[at + 1] << 8));
}

// Writes no NUL and no padding, so the packet must be zeroed beforehand, as Build does. The width
// limit protects the next field: a system name of 70 characters is cut to 60 and ends just before
// the sysop at 70.
void PutText(TYooHooBytes& p, size_t at, size_t width, const std::string& text) {
    std::memcpy(p.data() + at, text.data(), std::min(width, text.size()));
}

// The text up to the first NUL within its field.
std::string Text(std::span<const uint8_t, YooHooPacketSize> p, size_t at, size_t width) {
    const auto* begin = p.data() + at;
    const auto* end = std::find(begin, begin + width, uint8_t{0});
    // A field filled to its full width has no NUL; find then returns the field's end and the whole
    // width is the text.
    return {begin, end};
}

} // namespace

TYooHooBytes TYooHooPacket::Build(const std::string& systemName, const std::string& sysop,
                                  const std::string& ourAddresses, const std::string& password,
                                  uint16_t capabilities) {
    TYooHooBytes p{};
    PutWord(p, OffSignal, YooHooSignal);
    PutWord(p, OffHelloVersion, YooHooHelloVersion);
    PutWord(p, OffProduct, YooHooOurProductCode);
    PutWord(p, OffMajor, 0);
    PutWord(p, OffMinor, 0);
    auto addrs = AddrListFromStr(ourAddresses);
    if (!addrs || addrs->Count() == 0) return p;
    TFidoAddress first = addrs->Addr(0);
    PutText(p, OffSystem, SystemSize, systemName);
    PutText(p, OffSysop, SysopSize, sysop);
    PutWord(p, OffZone, static_cast<uint32_t>(first.Zone));
    PutWord(p, OffNet, static_cast<uint32_t>(first.Net));
    PutWord(p, OffNode, static_cast<uint32_t>(first.Node));
    PutWord(p, OffPoint, static_cast<uint32_t>(first.Point));
    PutText(p, OffPassword, PasswordSize, password);
    PutWord(p, OffCapabilities, capabilities);
    return p;
}

// Judges nothing: the signal and version are returned as received, for the caller to compare.
TYooHooHello TYooHooPacket::Parse(std::span<const uint8_t, YooHooPacketSize> p) {
    TYooHooHello h;
    h.Signal = Word(p, OffSignal);
    h.HelloVersion = Word(p, OffHelloVersion);
    h.ProductCode = Word(p, OffProduct);
    h.MajorVersion = Word(p, OffMajor);
    h.MinorVersion = Word(p, OffMinor);
    h.SystemName = Text(p, OffSystem, SystemSize);
    h.SysopName = Text(p, OffSysop, SysopSize);
    h.Address = SetFidoAddr(Word(p, OffZone), Word(p, OffNet), Word(p, OffNode), Word(p, OffPoint));
    h.Password = Text(p, OffPassword, PasswordSize);
    h.Capabilities = Word(p, OffCapabilities);
    return h;
}

std::string TYooHooPacket::Frame(const TYooHooBytes& packet) {
    uint16_t crc = Crc16Block(packet.data(), packet.size());
    std::string frame(1, static_cast<char>(YooHooStart));
    frame.append(reinterpret_cast<const char*>(packet.data()), packet.size());
    // High byte first, unlike the words inside the packet; the zero result that YooHooFrameCrcGood
    // tests for depends on this order. The CRC leaves out the start byte.
    frame += static_cast<char>(crc >> 8);
    frame += static_cast<char>(crc & 0xFF);
    return frame;
}

bool YooHooFrameCrcGood(std::span<const uint8_t, YooHooFrameSize> frame) {
    // The CRC of a packet followed by its own CRC is 0.
    return Crc16Block(frame.data(), frame.size()) == 0;
}
