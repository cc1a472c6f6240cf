/*
 * Holds the packet encoder and decoder to fixed CRC values and to each other, with no session or
 * port in between. Test bytes are encoded into a line, the line is searched for bytes its options
 * forbid, and a decoder given the same options must return one packet with the same type, format
 * and data. Hand-made or damaged lines then show which result each fault gives and that the
 * decoder recovers afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocols/HydraCodec.h"

namespace {

using namespace hydra;

std::vector<uint8_t> Bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

std::vector<uint8_t> AllByteValues() {
    std::vector<uint8_t> all;
    // 256 leaves 1 over when divided by 3, so three rounds put each value at each place of a
    // three-byte group: 0 stands at offsets 0, 256 and 512, which are places 0, 1 and 2.
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b) all.push_back(static_cast<uint8_t>(b));
    // The pair the TLN rule looks for.
    all.push_back('@');
    all.push_back('\r');
    return all;
}

// Feeds the bytes to a decoder; the results other than None, and the last packet's data.
std::vector<TDecoder::TResult> Decode(TDecoder& decoder, const std::vector<uint8_t>& line) {
    std::vector<TDecoder::TResult> results;
    for (uint8_t b : line) {
        TDecoder::TResult r = decoder.Feed(b);
        if (r != TDecoder::TResult::None) results.push_back(r);
    }
    return results;
}

TEST(HydraCodecTest, CrcVectorsAndResidues) {
    auto check = Bytes("123456789");
    EXPECT_EQ(Crc16X25(check), 0x906E);
    EXPECT_EQ(Crc32(check), 0xCBF43926u);
    auto with16 = check;
    // The CRC goes on low byte first, 0x906E as 6E 90. Running over data and CRC together then
    // gives one constant whatever the data, so a receiver need not split them. It is the value
    // before the final complement, which would make it 0x0F47.
    with16.push_back(0x6E);
    with16.push_back(0x90);
    EXPECT_EQ(Crc16Running(with16), Crc16Residue);
    EXPECT_EQ(Crc16Residue, 0xF0B8);
    auto with32 = check;
    for (int b : {0x26, 0x39, 0xF4, 0xCB}) with32.push_back(static_cast<uint8_t>(b));
    EXPECT_EQ(Crc32Running(with32), Crc32Residue);
    EXPECT_EQ(Crc32Residue, 0xDEBB20E3u);
}

struct TEncodingCase {
    const char* Name;
    TFormat Format;
    uint8_t Options;
    // The encoded packet may hold no control character but CAN and the closing CR LF.
    bool NoControls;
    // Nor a byte with bit 7 set.
    bool SevenBit;
};

TEST(HydraCodecTest, EachEncodingCarriesEveryByteValue) {
    // The flags follow from format and options: the second ascii row lacks OptCTL, so controls may
    // appear, while its bytes still stay below 0x80. Binary with OptCTL is clear of controls yet
    // keeps bit 7.
    const TEncodingCase cases[] = {
        {"binary", TFormat::Binary, OptC32, false, false},
        {"binary escaping all", TFormat::Binary, OptXON | OptTLN | OptCTL | OptHIC | OptC32, true, false},
        {"binary crc16", TFormat::Binary, 0, false, false},
        {"hex", TFormat::Hex, OptC32, true, true},
        {"ascii", TFormat::Ascii, OptHI8 | OptASC | OptCTL | OptC32, true, true},
        {"ascii crc16", TFormat::Ascii, OptHI8 | OptASC, false, true},
        {"uu", TFormat::Uue, OptHI8 | OptCTL | OptUUE | OptC32, true, true},
    };
    const auto all = AllByteValues();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The lengths end on each remainder of a three-byte group: 3 and 0 leave none, 1 and 7
        // leave one, 2 and 770 leave two. Length 0 still has to give a complete packet.
        for (size_t length : {all.size(), size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{7}}) {
            std::vector<uint8_t> data(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(length));
            std::vector<uint8_t> line;
            uint8_t last = 0;
            EncodePacketAs(c.Format, TPacketType::Data, data, c.Options, last, line);
            ASSERT_GE(line.size(), 4u);
            EXPECT_EQ(line[0], CAN);
            EXPECT_EQ(line[1], static_cast<uint8_t>(c.Format));
            // Leaves out the opening CAN and format byte and the last two bytes, which also keeps
            // line[i + 1] in range below.
            for (size_t i = 2; i + 2 < line.size(); ++i) {
                uint8_t b = line[i];
                if (c.NoControls && b != CAN) {
                    EXPECT_FALSE(b < 32 || b == 127) << "byte " << i;
                }
                if (c.SevenBit) {
                    EXPECT_LT(b, 0x80) << "byte " << i;
                }
                // A data byte 24 may not go out as a bare pair of CANs, since five in a row are
                // what the decoder reports as Cancelled.
                if (b == CAN) {
                    EXPECT_NE(line[i + 1], CAN) << "byte " << i;
                }
            }
            TDecoder decoder;
            decoder.Options = c.Options;
            auto results = Decode(decoder, line);
            ASSERT_EQ(results.size(), 1u);
            EXPECT_EQ(results[0], TDecoder::TResult::Packet);
            EXPECT_EQ(decoder.Type(), TPacketType::Data);
            EXPECT_EQ(decoder.Data(), data) << length;
            EXPECT_EQ(decoder.Format(), c.Format);
        }
    }
}

TEST(HydraCodecTest, FormatsFollowTheTransmitOptions) {
    EXPECT_EQ(FormatFor(TPacketType::Init, 0), TFormat::Hex);
    EXPECT_EQ(FormatFor(TPacketType::Start, OptC32), TFormat::Hex);
    EXPECT_EQ(FormatFor(TPacketType::Idle, 0), TFormat::Hex);
    EXPECT_EQ(FormatFor(TPacketType::Data, OptC32), TFormat::Binary);
    // OptHI8 rules out binary. Uue is then chosen when OptCTL is set as well, Ascii without it,
    // and Hex when neither OptUUE nor OptASC is there.
    EXPECT_EQ(FormatFor(TPacketType::Data, OptHI8 | OptCTL | OptUUE | OptASC), TFormat::Uue);
    EXPECT_EQ(FormatFor(TPacketType::Data, OptHI8 | OptUUE | OptASC), TFormat::Ascii);
    EXPECT_EQ(FormatFor(TPacketType::FInfo, OptHI8), TFormat::Hex);
    // Text formats end with CR LF so that a terminal shows one per line; DATA does not.
    std::vector<uint8_t> line;
    uint8_t last = 0;
    EncodePacket(TPacketType::End, {}, 0, last, line);
    // The literal is split because in \x18a the letter would count as a further hex digit of the
    // escape.
    EXPECT_EQ(std::string(line.end() - 4, line.end()), std::string("\x18"
                                                                   "a\r\n"));
    line.clear();
    EncodePacketAs(TFormat::Hex, TPacketType::Data, {}, 0, last, line);
    EXPECT_EQ(std::string(line.end() - 2, line.end()), std::string("\x18"
                                                                   "a"));
}

TEST(HydraCodecTest, DecoderDropsBadPacketsAndCountsCancels) {
    std::vector<uint8_t> good;
    uint8_t last = 0;
    const auto data = Bytes("payload");
    EncodePacket(TPacketType::FInfo, data, OptC32, last, good);

    TDecoder decoder;
    decoder.Options = OptC32;
    auto flipped = good;
    // Changes a byte behind the opening CAN and format, so the framing holds and only the CRC can
    // tell.
    flipped[5] ^= 0x01;
    EXPECT_EQ(Decode(decoder, flipped), std::vector{TDecoder::TResult::BadCrc});
    // CRC-16 where CRC-32 was negotiated does not pass either.
    std::vector<uint8_t> crc16;
    EncodePacket(TPacketType::FInfo, data, 0, last, crc16);
    EXPECT_EQ(Decode(decoder, crc16), std::vector{TDecoder::TResult::BadCrc});
    // A packet too short for its CRC is ignored.
    EXPECT_TRUE(Decode(decoder, {CAN, 'b', 'x', CAN, 'a'}).empty());
    EXPECT_EQ(Decode(decoder, {CAN, 'c', '\\', 'z', 'z', CAN, 'a'}),
              std::vector{TDecoder::TResult::BadEncoding});
    // One character of this format does not fill a byte, so the result is an encoding error and
    // not a CRC error.
    EXPECT_EQ(Decode(decoder, {CAN, 'e', ' ', CAN, 'a'}), std::vector{TDecoder::TResult::BadEncoding});

    std::vector<uint8_t> tooLong = {CAN, 'b'};
    // No closing CAN 'a' follows: the length alone brings the error, and just once.
    tooLong.insert(tooLong.end(), MaxPacket + 1, 'x');
    EXPECT_EQ(Decode(decoder, tooLong), std::vector{TDecoder::TResult::TooLong});
    // After all of that the next good packet still comes through.
    EXPECT_EQ(Decode(decoder, good), std::vector{TDecoder::TResult::Packet});
    EXPECT_EQ(decoder.Data(), data);

    EXPECT_TRUE(Decode(decoder, {CAN, CAN, CAN, CAN, 'x'}).empty());
    EXPECT_EQ(Decode(decoder, {CAN, CAN, CAN, CAN, CAN}), std::vector{TDecoder::TResult::Cancelled});
}

TEST(HydraCodecTest, TheStartFilterDropsControlsAndBitSeven) {
    std::vector<uint8_t> packet;
    uint8_t last = 0;
    EncodePacket(TPacketType::Start, {}, 0, last, packet);
    std::vector<uint8_t> line = {'h', 'y', 0x11, 0x13, '\r'};
    for (uint8_t b : packet) {
        line.push_back(b);
        // An XOFF after each byte also parts CAN from the character that belongs to it, so the
        // filter has to act before sequences are put together.
        line.push_back(0x13);
    }
    TDecoder decoder;
    // OptC32 is left out because the packet was encoded with options 0 and ends in a CRC-16.
    decoder.Options = OptXON | OptTLN | OptCTL | OptHIC | OptHI8;
    EXPECT_EQ(Decode(decoder, line), std::vector{TDecoder::TResult::Packet});
    EXPECT_EQ(decoder.Type(), TPacketType::Start);
}

TEST(HydraCodecTest, OptionNames) {
    EXPECT_EQ(OptionNames(AllOptions), "XON,TLN,CTL,HIC,HI8,ASC,UUE,C32");
    EXPECT_EQ(OptionNames(0), "");
    EXPECT_EQ(ParseOptionNames("XON,TLN,CTL,HIC,HI8,ASC,UUE,C32"), AllOptions);
    // Unknown names and the empty one between two commas are skipped, and order does not matter.
    EXPECT_EQ(ParseOptionNames("C32,FOO,ASC,,BAR"), OptC32 | OptASC);
    EXPECT_EQ(ParseOptionNames(""), 0);
}

} // namespace
