// Hydra packets from a line: the decoder takes any bytes under any negotiated options, in every
// encoding, and whatever it gives as a packet is one: encoded again the same way and decoded, it
// comes back the same. The body decoders of the text formats hold the same round trip alone.
//
// Input: the negotiated options, then the line's bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "protocols/HydraCodec.h"
#include "tests/fuzz/FuzzCheck.h"

using namespace hydra;

namespace {

// What the packet decoder does before a body decoder sees the bytes: CAN x stands for x xor 0x40.
std::vector<uint8_t> Unescaped(const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < in.size(); ++i)
        out.push_back(in[i] == CAN && i + 1 < in.size() ? static_cast<uint8_t>(in[++i] ^ 0x40) : in[i]);
    return out;
}

void CheckBodyRoundTrip(std::span<const uint8_t> line) {
    std::vector<uint8_t> decoded, again, reencoded;
    if (DecodeHex(line, decoded)) {
        EncodeHex(decoded, reencoded);
        FuzzCheck(DecodeHex(Unescaped(reencoded), again) && again == decoded, "hex round trip");
    }
    decoded.clear();
    again.clear();
    reencoded.clear();
    if (DecodeUue(line, decoded)) {
        EncodeUue(decoded, reencoded);
        FuzzCheck(DecodeUue(reencoded, again) && again == decoded, "uu round trip");
    }
    decoded.clear();
    again.clear();
    reencoded.clear();
    if (DecodeAscii(line, decoded)) {
        uint8_t last = 0;
        EncodeAscii(decoded, 0, last, reencoded);
        FuzzCheck(DecodeAscii(Unescaped(reencoded), again) && again == decoded, "ascii round trip");
    }
}

void CheckPacketRoundTrip(const TDecoder& decoder) {
    FuzzCheck(decoder.Data().size() <= MaxPacket, "packet within the longest");
    // A binary packet on a line that is not 8-bit clean loses bit 7 on the way: no round trip.
    if (decoder.Format() == TFormat::Binary && (decoder.Options & OptHI8)) return;
    std::vector<uint8_t> line;
    uint8_t last = 0;
    EncodePacketAs(decoder.Format(), decoder.Type(), decoder.Data(), decoder.Options, last, line);
    TDecoder again;
    again.Options = decoder.Options;
    bool seen = false;
    for (uint8_t b : line) {
        TDecoder::TResult r = again.Feed(b);
        if (r == TDecoder::TResult::Packet) {
            FuzzCheck(!seen, "one packet comes back as one");
            seen = true;
            FuzzCheck(again.Type() == decoder.Type() && again.Data() == decoder.Data(), "packet round trip");
        } else {
            FuzzCheck(r == TDecoder::TResult::None, "an encoded packet decodes cleanly");
        }
    }
    FuzzCheck(seen, "an encoded packet decodes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::span<const uint8_t> line(data + 1, size - 1);
    TDecoder decoder;
    decoder.Options = data[0];
    for (uint8_t b : line)
        if (decoder.Feed(b) == TDecoder::TResult::Packet) CheckPacketRoundTrip(decoder);
    CheckBodyRoundTrip(line);
    return 0;
}
