// The first 58 bytes of a mail packet that an FTS-0001 sender sends: any of them give a sender
// in one of the three layouts, and that sender, written back into a header of its layout, reads
// again as the same.
//
// Input: the header, then optionally two bytes of [Main] DefaultZone.

#include <array>
#include <cstddef>
#include <cstdint>

#include "protocols/Fts1PacketHeader.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

// Stores the low byte first and drops anything above 16 bits: 0x0100 at 40 gives h[40] = 0 and
// h[41] = 1. The caller keeps at + 1 inside the header.
void PutWord(std::array<uint8_t, PacketHeaderBytes>& h, size_t at, int32_t value) {
    h[at] = static_cast<uint8_t>(value & 0xFF);
    h[at + 1] = static_cast<uint8_t>(value >> 8 & 0xFF);
}

// Starts from zeros and fills in only what the origin's layout holds, so fields of the other
// layouts stay 0.
std::array<uint8_t, PacketHeaderBytes> WrittenBack(const TPacketOrigin& o) {
    std::array<uint8_t, PacketHeaderBytes> h{};
    PutWord(h, 0, o.Address.Node);
    PutWord(h, 20, o.Address.Net);
    h[24] = static_cast<uint8_t>(o.ProductCode & 0xFF);
    // Has no bound of its own: the caller has already checked for at most 8 characters, which fill
    // bytes 26 to 33 and stop short of the zone at 34.
    for (size_t i = 0; i < o.Password.size(); ++i) h[26 + i] = static_cast<uint8_t>(o.Password[i]);
    switch (o.Layout) {
    case TPacketLayout::Type22:
        PutWord(h, 16, 2);
        PutWord(h, 4, o.Address.Point);
        PutWord(h, 34, o.Address.Zone);
        break;
    case TPacketLayout::Type2Plus:
        PutWord(h, 38, o.Address.Net);
        // This word and the one at 44 are the same value with its bytes swapped: h[41] and h[44]
        // become 1, h[40] and h[45] stay 0.
        PutWord(h, 40, 0x0100);
        // The high half of the product code, whose low half is at 24: 0x1234 puts 0x34 there and
        // 0x12 here.
        h[42] = static_cast<uint8_t>(o.ProductCode >> 8);
        PutWord(h, 44, 0x0001);
        PutWord(h, 46, o.Address.Zone);
        PutWord(h, 50, o.Address.Point);
        break;
    case TPacketLayout::Type2:
        PutWord(h, 34, o.Address.Zone);
        break;
    }
    return h;
}

bool InWord(int32_t v) {
    return v >= 0 && v <= 0xFFFF;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // ReadPacketOrigin gets no size, so a shorter input must stop here.
    if (size < PacketHeaderBytes) return 0;
    // Low byte first: 1 and 2 give 0x0201, or 513. With only one extra byte, the zone is 2 as with
    // none.
    const uint16_t defaultZone =
        size >= PacketHeaderBytes + 2 ? static_cast<uint16_t>(data[58] | data[59] << 8) : uint16_t{2};
    const TPacketOrigin origin = ReadPacketOrigin(data, defaultZone);

    const TFidoAddress& a = origin.Address;
    FuzzCheck(InWord(a.Zone) && InWord(a.Net) && InWord(a.Node) && InWord(a.Point), "16-bit address parts");
    FuzzCheck(a.Zone != 0 || defaultZone == 0, "no zone 0 but the default's");
    FuzzCheck(origin.Layout != TPacketLayout::Type2 || a.Point == 0, "type 2 names no point");
    // Only Type2Plus has a second byte for the code, so a wider one elsewhere would be lost in
    // writing back.
    FuzzCheck(origin.ProductCode < (origin.Layout == TPacketLayout::Type2Plus ? 0x10000u : 0x100u),
              "the product code's width");
    FuzzCheck(origin.Password.size() <= 8 && origin.Password.find('\0') == std::string::npos,
              "the password ends at its first NUL");

    const auto header = WrittenBack(origin);
    // Takes the same default zone, so that both reads fill in a missing zone alike.
    const TPacketOrigin again = ReadPacketOrigin(header.data(), defaultZone);
    FuzzCheck(again.Layout == origin.Layout, "the layout reads again");
    FuzzCheck(again.Address == origin.Address, "the address reads again");
    FuzzCheck(again.ProductCode == origin.ProductCode, "the product code reads again");
    FuzzCheck(again.Password == origin.Password, "the password reads again");
    return 0;
}
